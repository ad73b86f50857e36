// sprintf into a short buffer is cut at the buffer's end.
main() {
  char b[6];
  sprintf(b, "%d-%d", 12345, 678);
  puts(b);
  print(strlen(b));
}
// expect: 12345
// expect: 5
