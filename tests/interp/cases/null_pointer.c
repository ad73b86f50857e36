// Reading through a null reference.
main() {
  double* p;
  print(*p);
  p = 0;
  print(*p);
}
// expect: 0
// expect error: null pointer
