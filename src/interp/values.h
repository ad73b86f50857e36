// Interpreter values: type codes, value cells, variable records, storage blocks,
// conversions and bounds-checked element access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qvex::interp {

// Type of a value or of the elements of a record. Plain enum so that handlers
// can return it as int32_t.
enum TypeCode : int32_t {
  T_CHAR = 1,    // signed 8-bit
  T_INT = 2,     // signed 32-bit
  T_FLOAT = 3,   // IEEE single
  T_DOUBLE = 4,  // IEEE double
  T_REF = 5,     // reference to another record (pointer or array)
  T_NOVEC = 6,   // vector evaluator: the statement cannot be done on vectors
  T_VCHAR = 7,   // vectors of element type (code - 6), vector evaluator only
  T_VINT = 8,
  T_VFLOAT = 9,
  T_VDOUBLE = 10,
};

// Bytes per element of a reference record. References are kept as record
// pointers inside the program; the figure is what element sizes report.
inline constexpr int16_t kRefElemSize = 20;

// Bytes per element: 1, 4, 4, 8, 20 for char, int, float, double, reference; 0 otherwise.
int16_t elem_size_of(TypeCode type);
bool is_scalar_type(int32_t type);  // char, int, float or double

struct VarRecord;
// Records are shared: the list that created a record owns it (and kills it on
// release), references and temporaries only keep its shell alive, so nothing
// can ever point at freed memory.
using RecordRef = std::shared_ptr<VarRecord>;

// Element storage. A block holds either bytes (numeric elements, zero-filled
// when made) or record references (elements of reference records), or points
// at storage the host owns (bound workspace arrays). A released block has no
// storage at all: every record that shares it then reads as 0.
class Block {
 public:
  // Blocks larger than this are refused with "out of memory".
  static constexpr size_t kMaxBytes = size_t{256} << 20;

  // Zero-filled storage of `nbytes`; raises "out of memory" when refused.
  static std::shared_ptr<Block> make_bytes(size_t nbytes);
  // `n` null references; raises "out of memory" when refused.
  static std::shared_ptr<Block> make_refs(size_t n);
  // Host storage that the block does not own (for example a data column).
  static std::shared_ptr<Block> make_external(void* data, size_t nbytes);

  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  uint8_t* bytes() { return external_ ? external_ : owned_.get(); }
  const uint8_t* bytes() const { return external_ ? external_ : owned_.get(); }
  size_t byte_size() const { return size_; }
  std::vector<RecordRef>& refs() { return refs_; }
  const std::vector<RecordRef>& refs() const { return refs_; }
  bool holds_refs() const { return holds_refs_; }
  bool released() const { return released_; }
  // Drops the storage (and the references it holds, which breaks any cycle).
  void release();

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeDeleter> owned_;
  uint8_t* external_ = nullptr;
  size_t size_ = 0;
  std::vector<RecordRef> refs_;
  bool holds_refs_ = false;
  bool released_ = false;
};
using BlockRef = std::shared_ptr<Block>;

// Everything the run time knows about a variable, an array, a pointer target,
// a string literal, a temporary or a result. Element i of the record lives at
// element `position + i` of `data`; pointer arithmetic moves `position` (on a
// temporary copy, or on the record itself for ++, --, +=, -=). Every access is
// checked against the extent of the block, whatever `count` says.
struct VarRecord {
  uint32_t name_code = 0;  // 0 for anonymous records
  TypeCode type = T_INT;
  int32_t count = 0;  // number of elements; -1 for an array still to be bound
  int16_t elem_size = 4;
  uint16_t columns = 1;    // row length of a two-dimensional array
  BlockRef data;           // none: no storage, reads give 0
  int64_t position = 0;    // first element, in elements of this record's type
  bool temporary = false;  // made by pointer arithmetic for one statement

  bool has_storage() const { return data && !data->released(); }
  // Elements from `position` to the end of the block (0 without storage).
  int64_t extent() const;
  // The record this one refers to (element 0 of a reference record); null for
  // a null reference or a record that is not a reference.
  VarRecord* target() const;
  RecordRef target_ref() const;
  // Kills the record as its owner releases it: storage (when owned, i.e. not a
  // temporary) and references are dropped; shells kept alive elsewhere read 0.
  void kill();
};

// Makes a record of `type` with `count` zero elements of its own (a reference
// record gets `count` null references). Raises "out of memory" when refused.
RecordRef make_record(uint32_t name_code, TypeCode type, int32_t count);
// Makes a record of `type` with no storage (a pointer chain's base record).
RecordRef make_empty_record(uint32_t name_code, TypeCode type);
// A shallow copy that shares the storage of `src` (temporaries, result records).
RecordRef copy_record(const VarRecord& src);

// The unit in which every evaluator routine passes a value. Each scalar type
// has its own member; a reference holds the record referred to (null for a
// null reference) and an auxiliary word (the element size of that record; no
// operation reads it). Vector values hold their record and the offset to add
// to the loop index in `aux`.
struct ValueCell {
  int8_t c = 0;
  int32_t i = 0;
  float f = 0.0f;
  double d = 0.0;
  RecordRef ref;
  int32_t aux = 0;

  void clear() {
    c = 0;
    i = 0;
    f = 0.0f;
    d = 0.0;
    if (ref) ref.reset();
    aux = 0;
  }
  static ValueCell of_char(int8_t v);
  static ValueCell of_int(int32_t v);
  static ValueCell of_float(float v);
  static ValueCell of_double(double v);
  static ValueCell of_ref(RecordRef r);
};

// Converts `cell` in place from `from` to `to` and returns the resulting type:
// char/int to a reference give an int; float/double to a reference, and a
// reference to anything but int, raise "illegal type cast"; a reference to int
// gives 1 exactly when it refers to a record. Codes outside 1..5 leave the
// cell unchanged and give T_INT.
TypeCode convert(TypeCode from, TypeCode to, ValueCell& cell);

// Scalar value of a cell of type `type` as a double / as an int (truncating).
double cell_as_double(const ValueCell& cell, TypeCode type);
int32_t cell_as_int(const ValueCell& cell, TypeCode type);

// The load: element i (flat) of `rec` into `cell`. No storage gives 0 (all of
// the cell). i outside the block raises "index out of range".
void read_element(const VarRecord& rec, int64_t i, ValueCell& cell);
// The store: converts `cell` to the record's type and writes element i. A null
// record raises "not a variable or function"; i >= count (for i >= 0) or
// outside the block "index out of range"; no storage "null pointer"; storing
// into a reference element makes it refer to the cell's record (an int 0 makes
// a null reference, any other int "pointer expected", a float or double
// "illegal type cast").
void write_element(VarRecord* rec, int64_t i, ValueCell cell, TypeCode cell_type);

// The bytes of `rec` from its position to the end of its block (empty without
// storage or for a reference record). Built-ins that write text stay inside it.
std::span<uint8_t> storage_bytes(const VarRecord& rec);
// The text held by a char record: its bytes up to the first zero byte, at most
// `count` and never beyond the block.
std::string_view record_text(const VarRecord& rec);

}  // namespace qvex::interp
