// Values: conversions, element access with its bounds, storage ownership.
#include "interp/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "interp/errors.h"
#include "interp/storage.h"

namespace qvex::interp {
namespace {

// Runs the call and turns an InterpError into its code, with kNone for a normal return. Other
// exceptions pass through and fail the test.
ErrorCode error_of(auto&& fn) {
  try {
    fn();
  } catch (const InterpError& e) {
    return e.code;
  }
  return ErrorCode::kNone;
}

struct ConversionCase {
  const char* name;
  TypeCode from;
  ValueCell value;
  TypeCode to;
  // The type that convert returns, kept apart from the requested one because the two can differ: a
  // char or int converted to T_REF stays an int.
  TypeCode result;
  // A double holds every char, int and float value exactly, so one field serves all result types.
  double expected;
};

TEST(Convert, Table) {
  // Doubles lose their fraction toward zero, so -3.9 gives -3. Going to char keeps the low byte:
  // 300 is 256 + 44, so 44 remains, and 300.7 is cut to 300 first. 16777217 is one above 2 to the
  // 24th, which a float cannot hold, so it becomes 16777216. NaN and numbers too large for an int
  // give the smallest int.
  const ConversionCase cases[] = {
      {"double 3.9 to int", T_DOUBLE, ValueCell::of_double(3.9), T_INT, T_INT, 3},
      {"double -3.9 to int", T_DOUBLE, ValueCell::of_double(-3.9), T_INT, T_INT, -3},
      {"int 300 to char keeps the low 8 bits", T_INT, ValueCell::of_int(300), T_CHAR, T_CHAR, 44},
      {"int -1 to char", T_INT, ValueCell::of_int(-1), T_CHAR, T_CHAR, -1},
      {"char -5 sign-extends", T_CHAR, ValueCell::of_char(-5), T_INT, T_INT, -5},
      {"int to float", T_INT, ValueCell::of_int(16777217), T_FLOAT, T_FLOAT, 16777216},
      {"float to double", T_FLOAT, ValueCell::of_float(0.5f), T_DOUBLE, T_DOUBLE, 0.5},
      {"double to float rounds", T_DOUBLE, ValueCell::of_double(0.1), T_FLOAT, T_FLOAT,
       static_cast<double>(0.1f)},
      {"double 300.7 to char truncates first", T_DOUBLE, ValueCell::of_double(300.7), T_CHAR,
       T_CHAR, 44},
      {"int to reference gives an int", T_INT, ValueCell::of_int(5), T_REF, T_INT, 5},
      {"char to reference gives an int", T_CHAR, ValueCell::of_char(7), T_REF, T_INT, 7},
      {"null reference to int is 0", T_REF, ValueCell::of_ref(nullptr), T_INT, T_INT, 0},
      {"huge double to int does not overflow", T_DOUBLE, ValueCell::of_double(1e300), T_INT, T_INT,
       -2147483648.0},
      {"NaN to int", T_DOUBLE, ValueCell::of_double(NAN), T_INT, T_INT, -2147483648.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // convert changes the cell in place, so it works on a copy of the constant row.
    ValueCell cell = c.value;
    const TypeCode r = convert(c.from, c.to, cell);
    EXPECT_EQ(r, c.result);
    // The cell must be read by the returned type r, not by the requested one, or a conversion to
    // T_REF would look at the wrong member.
    EXPECT_EQ(cell_as_double(cell, r), c.expected);
  }
}

// The int tells only whether the reference refers to something: 1 here, and 0 for the null row in
// the table above.
TEST(Convert, ReferenceToIntIsNonzeroExactlyWhenItRefers) {
  ValueCell cell = ValueCell::of_ref(make_record(0, T_INT, 1));
  EXPECT_EQ(convert(T_REF, T_INT, cell), T_INT);
  EXPECT_EQ(cell.i, 1);
}

TEST(Convert, ForbiddenPairsAreIllegalTypeCasts) {
  const std::pair<TypeCode, TypeCode> pairs[] = {
      {T_FLOAT, T_REF}, {T_DOUBLE, T_REF}, {T_REF, T_CHAR}, {T_REF, T_FLOAT}, {T_REF, T_DOUBLE}};
  for (auto [from, to] : pairs) {
    SCOPED_TRACE(static_cast<int>(from) * 10 + static_cast<int>(to));
    // The cell is given no value, because the pair of types alone decides that the cast is
    // refused.
    ValueCell cell;
    EXPECT_EQ(error_of([&] { convert(from, to, cell); }), ErrorCode::kIllegalTypeCast);
  }
}

// The returned type is T_INT although the cell still holds its double, so a caller cannot take the
// result as proof that a conversion took place.
TEST(Convert, CodesOutsideTheTableLeaveTheCellAndGiveInt) {
  ValueCell cell = ValueCell::of_double(2.5);
  EXPECT_EQ(convert(T_VDOUBLE, T_INT, cell), T_INT);
  EXPECT_EQ(cell.d, 2.5);
}

TEST(Elements, StoreAndLoadWithinCount) {
  RecordRef a = make_record(0, T_DOUBLE, 3);
  // The value is an int but the record holds doubles, so the store converts it to the type of the
  // record.
  write_element(a.get(), 2, ValueCell::of_int(7), T_INT);
  ValueCell cell;
  read_element(*a, 2, cell);
  EXPECT_EQ(cell.d, 7.0);
  EXPECT_EQ(error_of([&] { write_element(a.get(), 3, ValueCell::of_int(1), T_INT); }),
            ErrorCode::kIndexOutOfRange);
}

// The bounds apply to position plus index within the whole block. With count 2 and position 1,
// index 1 means element 2 and is refused. With position -1, even index 0 falls before the block.
TEST(Elements, ReadsOutsideTheBlockAreRefusedWhateverThePosition) {
  RecordRef a = make_record(0, T_INT, 2);
  RecordRef moved = copy_record(*a);
  moved->position = 1;  // count is not reduced by a move
  ValueCell cell;
  EXPECT_EQ(error_of([&] { read_element(*moved, 1, cell); }), ErrorCode::kIndexOutOfRange);
  EXPECT_EQ(error_of([&] { write_element(moved.get(), 1, ValueCell::of_int(1), T_INT); }),
            ErrorCode::kIndexOutOfRange);
  moved->position = -1;
  EXPECT_EQ(error_of([&] { read_element(*moved, 0, cell); }), ErrorCode::kIndexOutOfRange);
}

TEST(Elements, NoStorageReadsZeroAndRefusesStores) {
  RecordRef base = make_empty_record(0, T_DOUBLE);
  // The cell starts at 5 to show that the read really writes a zero and does not just leave it
  // alone.
  ValueCell cell = ValueCell::of_double(5);
  read_element(*base, 0, cell);
  EXPECT_EQ(cell.d, 0.0);
  EXPECT_EQ(error_of([&] { write_element(base.get(), 0, ValueCell::of_int(1), T_INT); }),
            ErrorCode::kNullPointer);
}

// A reference record takes a reference or the int 0, which clears it. Another int gives
// kPointerExpected, while a double is refused for its type even when its value is 0. A null record
// gives kNotVariable.
TEST(Elements, ReferenceStores) {
  RecordRef p = make_record(0, T_REF, 1);
  RecordRef x = make_record(0, T_INT, 1);
  write_element(p.get(), 0, ValueCell::of_ref(x), T_REF);
  EXPECT_EQ(p->target(), x.get());
  write_element(p.get(), 0, ValueCell::of_int(0), T_INT);
  EXPECT_EQ(p->target(), nullptr);
  EXPECT_EQ(error_of([&] { write_element(p.get(), 0, ValueCell::of_int(5), T_INT); }),
            ErrorCode::kPointerExpected);
  EXPECT_EQ(error_of([&] { write_element(p.get(), 0, ValueCell::of_double(0), T_DOUBLE); }),
            ErrorCode::kIllegalTypeCast);
  EXPECT_EQ(error_of([&] { write_element(nullptr, 0, ValueCell::of_int(0), T_INT); }),
            ErrorCode::kNotVariable);
}

// The first request is 2147483648 bytes, one more than a signed 32-bit size can hold. The second
// is 2000000000 doubles of 8 bytes, or 16000000000 bytes, so the size has to be worked out in more
// than 32 bits before it is checked.
TEST(Storage, HugeBlocksAreRefused) {
  EXPECT_EQ(error_of([] { Block::make_bytes(size_t{2} << 30); }), ErrorCode::kOutOfMemory);
  EXPECT_EQ(error_of([] { make_record(0, T_DOUBLE, 2000000000); }), ErrorCode::kOutOfMemory);
}

TEST(Storage, KilledRecordsReadZeroThroughSurvivingReferences) {
  RecordList list;
  RecordRef x = make_record(0, T_INT, 1);
  write_element(x.get(), 0, ValueCell::of_int(42), T_INT);
  list.append(x);
  // The copy is a separate record on the same storage, so releasing the list must take the value
  // away from x and temp alike, though both records live on.
  RecordRef temp = copy_record(*x);
  list.release();
  ValueCell cell;
  read_element(*x, 0, cell);
  EXPECT_EQ(cell.i, 0);
  read_element(*temp, 0, cell);
  EXPECT_EQ(cell.i, 0);
  EXPECT_EQ(error_of([&] { write_element(temp.get(), 0, ValueCell::of_int(1), T_INT); }),
            ErrorCode::kNullPointer);
}

// Shared pointers alone would never free a record that refers to itself. The list therefore has to
// clear what its records hold when it goes out of scope.
TEST(Storage, CyclesOfReferencesAreBrokenWhenTheOwnerReleases) {
  std::weak_ptr<VarRecord> watch;
  {
    RecordList list;
    RecordRef p = make_record(1, T_REF, 1);
    write_element(p.get(), 0, ValueCell::of_ref(p), T_REF);  // p refers to itself
    // A weak pointer does not keep the record alive, and it must be set before p is moved into the
    // list.
    watch = p;
    list.append(std::move(p));
  }
  EXPECT_TRUE(watch.expired());
}

// The name index of a list must give the same answers as walking it: the newest
// node of a name at or after the boundary, whatever appends, renames, erases and
// cuts came before, on both sides of the part that is walked node by node.
TEST(Storage, IndexedListFindsWhatAWalkFinds) {
  RecordList plain;
  RecordList indexed(RecordList::Index::kByName);
  // Runs the same step on both lists. Steps that append call make_record once for each list, so no
  // record is shared between them.
  auto both = [&](auto&& op) {
    op(plain);
    op(indexed);
  };
  auto expect_same = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(plain.size(), indexed.size());
    // The pattern i * 7 % 5 yields only 0 to 4, so name 5 has no node until the renames, and the
    // first round also covers a search that finds nothing.
    for (uint32_t name = 0; name < 6; ++name) {
      // The boundaries include both ends and a place three past the last node, where neither list
      // may find anything or read out of bounds.
      for (size_t stop : {size_t{0}, size_t{1}, size_t{7}, size_t{30}, plain.size() / 2,
                          plain.size(), plain.size() + 3}) {
        SCOPED_TRACE(testing::Message() << "name " << name << " stop " << stop);
        VarRecord* want = plain.find_from_tail(name, stop);
        VarRecord* got = indexed.find_from_tail(name, stop);
        // the lists hold different records: compare their places
        auto place = [](const RecordList& l, const VarRecord* r) {
          for (size_t i = 0; i < l.size(); ++i)
            if (l.at(i).get() == r) return static_cast<long>(i);
          // A null result ends up here too, so two searches that both find nothing compare as
          // equal.
          return -1L;
        };
        EXPECT_EQ(place(plain, want), place(indexed, got));
        EXPECT_EQ(indexed.find_ref_from_tail(name, stop).get(), got);
      }
    }
  };
  // 60 nodes named 0..5 in a pattern, so the newest of a name lies both in the
  // walked tail and far before it
  for (int i = 0; i < 60; ++i)
    both([&](RecordList& l) { l.append(make_record(static_cast<uint32_t>(i * 7 % 5), T_INT, 1)); });
  expect_same("appended");
  both([](RecordList& l) { l.rename(3, 5); });
  both([](RecordList& l) { l.rename(58, 5); });
  // Node 20 already has the name 0, as 20 * 7 is a multiple of 5, so this checks a rename to the
  // same name.
  both([](RecordList& l) { l.rename(20, 0); });
  expect_same("renamed");
  // Erasing place 10 moves the later nodes down by one, so places stored in the index must follow.
  both([](RecordList& l) { l.erase(10); });
  both([](RecordList& l) { l.erase(l.size() - 1); });
  expect_same("erased");
  both([](RecordList& l) { l.cut(25); });
  expect_same("cut");
  for (int i = 0; i < 30; ++i)
    both([&](RecordList& l) { l.append(make_record(static_cast<uint32_t>(i % 3), T_INT, 1)); });
  expect_same("appended again");
  // The index must not keep entries for dropped nodes, or a search could return one of them after
  // the next append.
  both([](RecordList& l) { l.drop_nodes(); });
  both([](RecordList& l) { l.append(make_record(4, T_INT, 1)); });
  expect_same("dropped");
}

// The text ends at the first zero or at the record's count, whichever comes first, so a full array
// with no zero is not read past its four chars.
TEST(Storage, RecordText) {
  RecordRef s = make_record(0, T_CHAR, 4);
  std::memcpy(s->data->bytes(), "abcd", 4);  // no terminating zero within count
  EXPECT_EQ(record_text(*s), "abcd");
  s->data->bytes()[2] = 0;
  EXPECT_EQ(record_text(*s), "ab");
}

}  // namespace
}  // namespace qvex::interp
