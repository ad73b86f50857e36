// Pointer arithmetic past an array is refused when the element is touched.
int a[3];
main() {
  int* p;
  p = a + 3;
  puts("made");
  *p = 1;
}
// expect: made
// expect error: index out of range
