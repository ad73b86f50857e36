// A copy longer than its destination never writes past the storage: it is cut.
main() {
  char small[4];
  strcpy(small, "much too long");
  puts(small);
}
// expect: muc
