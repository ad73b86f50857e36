// A second comparison at the same level is not consumed.
main() {
  int x;
  x = (1 < 2) < 3;
  print(x);
  x = 1 < 2 < 3;
}
// expect: 1
// expect error: semicolon expected
