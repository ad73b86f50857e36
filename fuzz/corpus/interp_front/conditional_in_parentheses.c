// Skipping the third operand to the end of the statement breaks parentheses.
main() {
  int x;
  x = (1 ? 1 : 2) + 3;
}
// expect error: parentheses expected
