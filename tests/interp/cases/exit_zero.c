// exit(0) ends the run normally, even inside a loop.
main() {
  int i;
  for (i = 0;; i++) {
    if (i == 2) exit(0);
    print(i);
  }
}
// expect: 0
// expect: 1
