// String literals are anonymous global char arrays.
char* g = "global";
main() {
  char* s;
  char buf[8];
  s = "local";
  puts(s);
  puts(g);
  strcpy(buf, s);
  print(strlen(buf));
}
// expect: local
// expect: global
// expect: 5
