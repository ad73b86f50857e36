// "%n" would write through its argument: the interpreter refuses it.
main() {
  int n;
  printf("abc%n", n);
}
// expect error: parameter error
