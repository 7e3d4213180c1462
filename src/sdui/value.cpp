/*
 * Implements member lookup, member ordering and freeing for decoded JSON values. Object::finish
 * sorts members by name and keeps only the last of each repeated name, which lets find
 * binary-search with lower_bound. The Value destructor moves each non-empty nested array or object
 * into a pending vector and takes them apart one at a time. Each Value that the destructor itself
 * frees then holds only scalars or empty containers, so the depth of a tree never turns into call
 * depth.
 */
#include "sdui/value.h"

#include <algorithm>

namespace vesk::sdui {

namespace {

// The null value that get returns by reference for an absent member; it is a shared static, so
// callers must not keep it as the member's own storage.
const Value kNothing;

// Only non-empty containers count: scalars and empty arrays or objects free without any nested
// destructor work, so they are left where they are.
bool isContainer(const Value& v) {
  if (const Array* a = v.array()) return !a->empty();
  if (const Object* o = v.object()) return !o->members().empty();
  return false;
}

}  // namespace

Object::Object() = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

const Value* Object::find(std::string_view name) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), name,
                             [](const Member& m, std::string_view n) { return m.name < n; });
  if (it == members_.end() || it->name != name) return nullptr;
  return &it->value;
}

const Value& Object::get(std::string_view name) const {
  const Value* v = find(name);
  return v ? *v : kNothing;
}

void Object::finish() {
  auto byName = [](const Member& a, const Member& b) { return a.name < b.name; };
  // Both branches are stable, so members with equal names stay in the order they were added, which
  // the deduplication below relies on.
  if (members_.size() <= 16) {
    // Small objects, by far the most common, sort in place without the
    // buffer that stable_sort allocates.
    for (size_t i = 1; i < members_.size(); ++i) {
      // A member already at or after its predecessor needs no shift; sorted input costs one
      // comparison per member.
      if (!byName(members_[i], members_[i - 1])) continue;
      Member m = std::move(members_[i]);
      size_t j = i;
      for (; j > 0 && byName(m, members_[j - 1]); --j) members_[j] = std::move(members_[j - 1]);
      members_[j] = std::move(m);
    }
  } else {
    std::stable_sort(members_.begin(), members_.end(), byName);
  }
  // Keep the last of each run of equal names.
  size_t out = 0;
  for (size_t i = 0; i < members_.size(); ++i) {
    // Within a run of equal names only the last survives, and by stability that is the last one
    // added: a=1, b, a=2 sorts to a=1, a=2, b and keeps a=2 and b.
    if (i + 1 < members_.size() && members_[i + 1].name == members_[i].name) continue;
    if (out != i) members_[out] = std::move(members_[i]);
    ++out;
  }
  while (members_.size() > out) members_.pop_back();
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Moving the current tree into old first keeps other valid even when it lies inside that tree;
    // old is freed only after v_ has taken other's contents.
    Value old(std::move(*this));
    v_ = std::move(other.v_);
  }
  return *this;
}

bool Value::holdsNested() const {
  if (const Array* a = array()) return std::any_of(a->begin(), a->end(), isContainer);
  if (const Object* o = object()) {
    for (const Member& m : o->members())
      if (isContainer(m.value)) return true;
  }
  return false;
}

void Value::moveNestedTo(std::vector<Value>& pending) {
  if (Array* a = mutableArray()) {
    for (Value& v : *a)
      if (isContainer(v)) pending.push_back(std::move(v));
  } else if (Object* o = mutableObject()) {
    for (Member& m : o->mutableMembers())
      if (isContainer(m.value)) pending.push_back(std::move(m.value));
  }
}

Value::~Value() {
  // Values with no non-empty nested containers skip the pending vector entirely.
  if (!holdsNested()) return;
  std::vector<Value> pending;
  moveNestedTo(pending);
  while (!pending.empty()) {
    // Taking v out of pending before pop_back, then pushing its own nested containers, leaves v
    // with no nested content when it is freed at the end of the iteration.
    Value v = std::move(pending.back());
    pending.pop_back();
    v.moveNestedTo(pending);
    // v now holds no nested containers and is freed without recursion.
  }
}

}  // namespace vesk::sdui
