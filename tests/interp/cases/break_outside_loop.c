// break at function level (inside an if) is refused.
main() {
  if (1) {
    puts("before");
    break;
  }
}
// expect: before
// expect error: only allowed in loops
