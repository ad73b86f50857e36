// The conditional's third operand runs to the end of the statement: when the
// condition is true everything after ":" up to ";" is skipped.
main() {
  int x;
  x = 1 ? 10 : 20 + printf("never");
  print(x);
  x = 0 ? 10 : 20 + 1;
  print(x);
}
// expect: 10
// expect: 21
