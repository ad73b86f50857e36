// Interpreter values: storage blocks, records, conversions and element access.
#include "interp/values.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "interp/errors.h"

namespace qvex::interp {
namespace {

// Truncation toward zero of a double into a 32-bit int. Values outside the
// int range (and NaN) have no defined C result; they give INT_MIN here, the
// value the processor's conversion produces, without undefined behaviour.
int32_t trunc_to_int(double v) {
  // The negated test also catches NaN, because every comparison with NaN is false. The bounds are
  // exclusive, so -2147483648.9 still truncates to -2147483648, while 3e9 gives -2147483648
  // through the early return.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Keeps the low eight bits and reads them as signed, so 200 becomes -56 and 300 becomes 44.
int8_t low_byte(int32_t v) {
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu));
}

// Byte offset of element i of `rec`, or -1 when it lies outside the block.
int64_t byte_offset(const VarRecord& rec, int64_t i) {
  // An element size of 0 counts as 1 here, which keeps the division below defined.
  const int64_t elem = rec.elem_size > 0 ? rec.elem_size : 1;
  const int64_t first = rec.position + i;
  if (first < 0) return -1;
  const int64_t size = static_cast<int64_t>(rec.data->byte_size());
  // Dividing the block size instead of multiplying the index keeps a huge index from overflowing.
  // A partial last element is refused: 10 bytes of 4-byte elements give 10 / 4 - 1 = 1, so only 0
  // and 1 pass. An empty block gives -1 and refuses everything.
  if (first > size / elem - 1) return -1;
  return first * elem;
}

// Index into the reference block of `rec`, or -1 when outside.
int64_t ref_index(const VarRecord& rec, int64_t i) {
  // A negative i is valid while the sum stays inside the block: position 3 with i = -2 reaches
  // slot 1.
  const int64_t k = rec.position + i;
  if (k < 0 || k >= static_cast<int64_t>(rec.data->refs().size())) return -1;
  return k;
}

}  // namespace

int16_t elem_size_of(TypeCode type) {
  switch (type) {
    case T_CHAR:
      return 1;
    case T_INT:
    case T_FLOAT:
      return 4;
    case T_DOUBLE:
      return 8;
    case T_REF:
      return kRefElemSize;
    default:
      return 0;
  }
}

// Relies on the four scalar codes being consecutive, 1 to 4.
bool is_scalar_type(int32_t type) {
  return type >= T_CHAR && type <= T_DOUBLE;
}

// ---------------------------------------------------------------------------
// Blocks

void Block::FreeDeleter::operator()(uint8_t* p) const {
  // Must stay the counterpart of the calloc in make_bytes.
  std::free(p);
}

BlockRef Block::make_bytes(size_t nbytes) {
  // The code after each raise_error in this file relies on it not returning.
  if (nbytes > kMaxBytes) raise_error(ErrorCode::kOutOfMemory);
  auto block = std::make_shared<Block>();
  // calloc: large blocks come as untouched zero pages.
  void* p = std::calloc(nbytes == 0 ? 1 : nbytes, 1);
  // At least one byte is requested, so null means failure even for an empty block, whose
  // byte_size() stays 0.
  if (p == nullptr) raise_error(ErrorCode::kOutOfMemory);
  block->owned_.reset(static_cast<uint8_t*>(p));
  block->size_ = nbytes;
  return block;
}

BlockRef Block::make_refs(size_t n) {
  // Compares by division, since n * sizeof(RecordRef) could wrap around and pass the limit.
  if (n > kMaxBytes / sizeof(RecordRef)) raise_error(ErrorCode::kOutOfMemory);
  auto block = std::make_shared<Block>();
  try {
    block->refs_.resize(n);
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  }
  // Set even for n = 0, so the kind of a block does not depend on how many references it has.
  block->holds_refs_ = true;
  return block;
}

BlockRef Block::make_external(void* data, size_t nbytes) {
  auto block = std::make_shared<Block>();
  block->external_ = static_cast<uint8_t*>(data);
  // Null host data gets size 0, so byte_offset refuses every index instead of leading to a null
  // access.
  block->size_ = data == nullptr ? 0 : nbytes;
  return block;
}

// Acts on the block, not on one record: every record that shares it loses its storage at once,
// because has_storage() tests the released flag. Host storage is only forgotten, not freed.
void Block::release() {
  owned_.reset();
  external_ = nullptr;
  size_ = 0;
  // Moving the references out first: destroying them may release records
  // whose own kill() comes back here through other blocks.
  std::vector<RecordRef> refs = std::move(refs_);
  refs_.clear();
  // Set before the local vector goes out of scope and destroys the references, so code reached
  // from there finds this block already empty and released.
  released_ = true;
}

// ---------------------------------------------------------------------------
// Records

int64_t VarRecord::extent() const {
  // A position before the block gives 0, although read_element can still reach elements from there
  // with a large enough i.
  if (!has_storage() || position < 0) return 0;
  if (data->holds_refs()) {
    const int64_t n = static_cast<int64_t>(data->refs().size());
    return position < n ? n - position : 0;
  }
  const int64_t elem = elem_size > 0 ? elem_size : 1;
  // Whole elements only: 42 bytes of ints are 10 elements, and with position 7 the extent is 3.
  const int64_t n = static_cast<int64_t>(data->byte_size()) / elem;
  return position < n ? n - position : 0;
}

// The pointer does not own the record and may dangle once the slot is overwritten or released; use
// target_ref to keep the record alive.
VarRecord* VarRecord::target() const {
  if (type != T_REF || !has_storage() || !data->holds_refs()) return nullptr;
  const int64_t k = ref_index(*this, 0);
  return k < 0 ? nullptr : data->refs()[static_cast<size_t>(k)].get();
}

RecordRef VarRecord::target_ref() const {
  if (type != T_REF || !has_storage() || !data->holds_refs()) return nullptr;
  const int64_t k = ref_index(*this, 0);
  return k < 0 ? nullptr : data->refs()[static_cast<size_t>(k)];
}

void VarRecord::kill() {
  // The block moves to a local first, so the record is already without storage while release()
  // runs, and the block lives until the end of the call.
  BlockRef block = std::move(data);
  data.reset();
  // A temporary shares the block of the record it was copied from; releasing it here would empty
  // that record too.
  if (block && !temporary) block->release();
}

RecordRef make_record(uint32_t name_code, TypeCode type, int32_t count) {
  auto rec = std::make_shared<VarRecord>();
  rec->name_code = name_code;
  rec->type = type;
  rec->count = count;
  rec->elem_size = elem_size_of(type);
  // A negative count, such as -1 for an unbound array, is kept in the record but allocates
  // nothing.
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  if (type == T_REF) {
    rec->data = Block::make_refs(n);
  } else {
    const size_t elem = static_cast<size_t>(rec->elem_size);
    // With doubles the limit is 268435456 / 8 = 33554432 elements. A type of element size 0 skips
    // the test and gets an empty byte block.
    if (elem != 0 && n > Block::kMaxBytes / elem) raise_error(ErrorCode::kOutOfMemory);
    rec->data = Block::make_bytes(n * elem);
  }
  return rec;
}

RecordRef make_empty_record(uint32_t name_code, TypeCode type) {
  auto rec = std::make_shared<VarRecord>();
  rec->name_code = name_code;
  rec->type = type;
  // A count of 1 lets index 0 pass the count test in write_element, so a store there reports the
  // null pointer instead of an index error.
  rec->count = 1;
  rec->elem_size = elem_size_of(type);
  return rec;
}

RecordRef copy_record(const VarRecord& src) {
  auto rec = std::make_shared<VarRecord>(src);
  // Set after the copy, whatever `src` had, so killing the copy leaves the shared block alone.
  // Moving the copy's position does not affect `src`.
  rec->temporary = true;
  return rec;
}

// ---------------------------------------------------------------------------
// Cells

ValueCell ValueCell::of_char(int8_t v) {
  ValueCell c;
  c.c = v;
  return c;
}
ValueCell ValueCell::of_int(int32_t v) {
  ValueCell c;
  c.i = v;
  return c;
}
ValueCell ValueCell::of_float(float v) {
  ValueCell c;
  c.f = v;
  return c;
}
ValueCell ValueCell::of_double(double v) {
  ValueCell c;
  c.d = v;
  return c;
}
ValueCell ValueCell::of_ref(RecordRef r) {
  ValueCell c;
  // Read before the move below, which leaves `r` empty.
  c.aux = r ? r->elem_size : 0;
  c.ref = std::move(r);
  return c;
}

TypeCode convert(TypeCode from, TypeCode to, ValueCell& cell) {
  // Equal codes return before the range test, so 7 to 7 gives 7, while 7 to 2 gives T_INT.
  if (from == to) return to;
  if (from < T_CHAR || from > T_REF || to < T_CHAR || to > T_REF) return T_INT;
  // Each case writes only the member of the resulting type; the other members keep old values, so
  // the caller must read the one named by the returned type.
  switch (from) {
    case T_CHAR:
      switch (to) {
        case T_INT:
          cell.i = cell.c;
          return T_INT;
        case T_FLOAT:
          cell.f = static_cast<float>(cell.c);
          return T_FLOAT;
        case T_DOUBLE:
          cell.d = cell.c;
          return T_DOUBLE;
        default:  // reference: an int holding the value
          cell.i = cell.c;
          cell.aux = 1;
          return T_INT;
      }
    case T_INT:
      switch (to) {
        case T_CHAR:
          cell.c = low_byte(cell.i);
          return T_CHAR;
        case T_FLOAT:
          cell.f = static_cast<float>(cell.i);
          return T_FLOAT;
        case T_DOUBLE:
          cell.d = cell.i;
          return T_DOUBLE;
        default:
          cell.aux = 4;
          return T_INT;
      }
    case T_FLOAT:
      switch (to) {
        case T_CHAR:
          // Goes through int first: 300.7 gives 300 and then 44. Out of range values give INT_MIN,
          // whose low byte is 0.
          cell.c = low_byte(trunc_to_int(cell.f));
          return T_CHAR;
        case T_INT:
          cell.i = trunc_to_int(cell.f);
          return T_INT;
        case T_DOUBLE:
          cell.d = cell.f;
          return T_DOUBLE;
        default:
          raise_error(ErrorCode::kIllegalTypeCast);
      }
    case T_DOUBLE:
      switch (to) {
        case T_CHAR:
          cell.c = low_byte(trunc_to_int(cell.d));
          return T_CHAR;
        case T_INT:
          cell.i = trunc_to_int(cell.d);
          return T_INT;
        case T_FLOAT:
          cell.f = static_cast<float>(cell.d);
          return T_FLOAT;
        default:
          raise_error(ErrorCode::kIllegalTypeCast);
      }
    default:  // reference
      if (to != T_INT) raise_error(ErrorCode::kIllegalTypeCast);
      // The test must come before the reset; the number says whether there is a record and is not
      // an address.
      cell.i = cell.ref ? 1 : 0;
      cell.ref.reset();
      cell.aux = 0;
      return T_INT;
  }
}

double cell_as_double(const ValueCell& cell, TypeCode type) {
  switch (type) {
    case T_CHAR:
      return cell.c;
    case T_INT:
      return cell.i;
    case T_FLOAT:
      return cell.f;
    case T_DOUBLE:
      return cell.d;
    default:
      return cell.ref ? 1.0 : 0.0;
  }
}

// Leaves the cell unchanged, unlike convert, so it can test a value that is still needed in its
// own type.
int32_t cell_as_int(const ValueCell& cell, TypeCode type) {
  switch (type) {
    case T_CHAR:
      return cell.c;
    case T_INT:
      return cell.i;
    case T_FLOAT:
      return trunc_to_int(cell.f);
    case T_DOUBLE:
      return trunc_to_int(cell.d);
    default:
      return cell.ref ? 1 : 0;
  }
}

// ---------------------------------------------------------------------------
// Element access

void read_element(const VarRecord& rec, int64_t i, ValueCell& cell) {
  // Clearing every member first makes each early return below a zero of any type, with nothing
  // left from an earlier load.
  cell.clear();
  if (!rec.has_storage()) return;
  if (rec.type == T_REF) {
    if (!rec.data->holds_refs()) return;
    const int64_t k = ref_index(rec, i);
    if (k < 0) raise_error(ErrorCode::kIndexOutOfRange);
    cell = ValueCell::of_ref(rec.data->refs()[static_cast<size_t>(k)]);
    return;
  }
  if (rec.data->holds_refs()) return;
  const int64_t off = byte_offset(rec, i);
  // Only the block limits a load, not `count`: with count 3 on a block of 10 elements, index 5 can
  // be read here but is refused by write_element.
  if (off < 0) raise_error(ErrorCode::kIndexOutOfRange);
  const uint8_t* p = rec.data->bytes() + off;
  // memcpy is used because host storage need not be aligned for the element type.
  switch (rec.type) {
    case T_CHAR:
      std::memcpy(&cell.c, p, 1);
      break;
    case T_INT:
      std::memcpy(&cell.i, p, 4);
      break;
    case T_FLOAT:
      std::memcpy(&cell.f, p, 4);
      break;
    case T_DOUBLE:
      std::memcpy(&cell.d, p, 8);
      break;
    default:
      break;
  }
}

void write_element(VarRecord* rec, int64_t i, ValueCell cell, TypeCode cell_type) {
  if (rec == nullptr) raise_error(ErrorCode::kNotVariable);
  // An unbound array with count -1 refuses every index from 0 up.
  if (i >= 0 && i >= rec->count) raise_error(ErrorCode::kIndexOutOfRange);
  if (i < 0) i = 0;
  if (rec->type == T_REF) {
    if (cell_type != T_REF) {
      // Only the integer 0 turns into a reference (the null reference): any
      // other number would be a reference to memory nobody owns.
      if (cell_type == T_FLOAT || cell_type == T_DOUBLE) raise_error(ErrorCode::kIllegalTypeCast);
      if (cell_as_int(cell, cell_type) != 0) raise_error(ErrorCode::kPointerExpected);
      // An integer cell may still hold a reference from earlier use; the null reference must be
      // stored, not that one.
      cell.ref.reset();
    }
    if (!rec->has_storage() || !rec->data->holds_refs()) raise_error(ErrorCode::kNullPointer);
    const int64_t k = ref_index(*rec, i);
    if (k < 0) raise_error(ErrorCode::kIndexOutOfRange);
    rec->data->refs()[static_cast<size_t>(k)] = std::move(cell.ref);
    return;
  }
  // Conversion precedes the storage test, so an illegal cast is reported even when the record has
  // no storage. `cell` is a copy, so the caller's value stays as it was.
  const TypeCode t = convert(cell_type, rec->type, cell);
  if (t != rec->type) raise_error(ErrorCode::kIllegalTypeCast);
  if (!rec->has_storage() || rec->data->holds_refs()) raise_error(ErrorCode::kNullPointer);
  const int64_t off = byte_offset(*rec, i);
  // The count test above is not enough, since `count` can exceed what the block holds from this
  // position.
  if (off < 0) raise_error(ErrorCode::kIndexOutOfRange);
  uint8_t* p = rec->data->bytes() + off;
  switch (rec->type) {
    case T_CHAR:
      std::memcpy(p, &cell.c, 1);
      break;
    case T_INT:
      std::memcpy(p, &cell.i, 4);
      break;
    case T_FLOAT:
      std::memcpy(p, &cell.f, 4);
      break;
    case T_DOUBLE:
      std::memcpy(p, &cell.d, 8);
      break;
    default:
      break;
  }
}

std::span<uint8_t> storage_bytes(const VarRecord& rec) {
  if (!rec.has_storage() || rec.data->holds_refs() || rec.position < 0) return {};
  const int64_t elem = rec.elem_size > 0 ? rec.elem_size : 1;
  // For ints at position 3 in a 40-byte block, start is 12 and the span has 28 bytes. The span
  // does not keep the block alive.
  const int64_t start = rec.position * elem;
  const int64_t size = static_cast<int64_t>(rec.data->byte_size());
  if (start >= size) return {};
  return {rec.data->bytes() + start, static_cast<size_t>(size - start)};
}

std::string_view record_text(const VarRecord& rec) {
  std::span<uint8_t> bytes = storage_bytes(rec);
  size_t limit = bytes.size();
  // A negative count sets no limit, so the text then ends at a zero byte or at the end of the
  // block.
  if (rec.count >= 0 && static_cast<size_t>(rec.count) < limit)
    limit = static_cast<size_t>(rec.count);
  const char* p = reinterpret_cast<const char*>(bytes.data());
  size_t n = 0;
  while (n < limit && p[n] != '\0') ++n;
  // The view is not zero-terminated when the limit ends it: "abc" with count 2 gives "ab". It is
  // valid only while the block keeps its storage.
  return {p, n};
}

}  // namespace qvex::interp
