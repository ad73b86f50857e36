// ++ needs a variable element.
main() {
  int x;
  x = ++3;
}
// expect error: this quantity cannot be incremented or decremented
