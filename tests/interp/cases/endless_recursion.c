// A call chain without end stops before the interpreter's own stack does.
int down(int n) {
  return down(n + 1);
}
main() {
  down(0);
}
// expect error: too many nested function calls
