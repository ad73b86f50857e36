// Case labels are full expressions evaluated in order until one matches.
int tell(int v) {
  printf("label %d", v);
  return v;
}
main() {
  switch (2) {
    case tell(1):
      puts("no");
    case tell(2):
      puts("yes");
      break;
    case tell(3):
      puts("no");
  }
}
// expect: label 1
// expect: label 2
// expect: yes
