// Storage from malloc starts zeroed and is refused when absurdly large.
main() {
  char* p;
  p = malloc(16);
  print(p[3], strlen(p));
  p = malloc(2000000000);
}
// expect: 0 , 0
// expect error: out of memory
