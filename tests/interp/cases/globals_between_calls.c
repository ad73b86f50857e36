// Globals keep their values from main into later calls; initialisers run once per run.
char firsttime = 1;
int calls;
count() {
  calls++;
  if (firsttime) {
    puts("first");
    firsttime = 0;
  }
}
main() {
  count();
  count();
  print(calls);
}
// expect: first
// expect: 2
