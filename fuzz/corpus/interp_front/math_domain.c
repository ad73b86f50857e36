// sqrt, acos and asin check their domain; log has no check of its own.
main() {
  print(sqrt(0.0), acos(-1.0), log(1.0));
  sqrt(-0.5);
}
// expect: 0 , 3.14159 , 0
// expect error: value out of range
