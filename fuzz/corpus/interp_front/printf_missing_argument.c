// Every '%' takes one argument: a missing one is a parameter error.
main() {
  printf("%d and %d", 1);
}
// expect error: parameter error
