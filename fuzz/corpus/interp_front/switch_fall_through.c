// Without break, execution falls through the later labels to the closing brace.
main() {
  int i;
  for (i = 1; i <= 3; i++) {
    switch (i) {
      case 1:
        puts("one");
      case 2:
        puts("two");
        break;
      default:
        puts("other");
    }
  }
  puts("after");
}
// expect: one
// expect: two
// expect: two
// expect: other
// expect: after
