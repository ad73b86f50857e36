// Both operands of || and && are always evaluated.
int f(int v) {
  printf("f %d", v);
  return v;
}
main() {
  if (f(1) || f(2)) puts("or");
  if (f(0) && f(3)) puts("and");
}
// expect: f 1
// expect: f 2
// expect: or
// expect: f 0
// expect: f 3
