// Conditions are converted to int: 0.5 is false.
main() {
  if (0.5)
    puts("true");
  else
    puts("false");
  if (1.5)
    puts("true");
  else
    puts("false");
}
// expect: false
// expect: true
