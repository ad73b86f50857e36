// A number other than 0 never becomes a reference.
main() {
  int* p;
  p = 0;
  puts("null is fine");
  p = 5;
}
// expect: null is fine
// expect error: pointer expected
