// Choosing a view's key, its direction and the range its filter allows.
#include "runtime/views/view_access_path.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/files/file_descriptor.h"

namespace mivo::views {

namespace {

// Treats every type whose code lies between Byte's and Decimal's, inclusive, as numeric, so it
// depends on the order in which FieldType lists its types.
bool IsNumericType(FieldType type) {
  const auto code = static_cast<uint8_t>(type);
  return code >= static_cast<uint8_t>(FieldType::Byte) &&
         code <= static_cast<uint8_t>(FieldType::Decimal);
}

// Control bytes (below 0x20) and bytes from 0x80 up reject the text. Under noCase a lower-case
// letter rejects it too, because the UPPER of a field can never equal such a constant. Example:
// "ACME" passes either way, "Acme" only without noCase. An empty text passes.
bool IsPlainUpperAscii(std::string_view text, bool noCase) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || u < 0x20) return false;
    if (noCase && c >= 'a' && c <= 'z') return false;
  }
  return true;
}

// True when the term can narrow component `fieldNumber` of `key`.
bool TermFits(const ExprRangeTerm& term, files::FileDescriptor& primary,
              const files::KeyDescriptor& key, int fieldNumber) {
  // A dimensioned field, or a term on another field than this component's, never narrows. Numeric
  // components take any comparison of a numeric, non-UPPER term with a non-text constant. Text
  // components take only equality, with UPPER used exactly when the key is NOCASE. Any other field
  // type does not narrow.
  const files::FieldDescriptor& field = primary.FieldAt(fieldNumber);
  if (!field.dims.empty()) return false;
  if (term.field.address != primary.Field(fieldNumber).address) return false;
  if (IsNumericType(field.type)) return term.numeric && !term.upper && !term.constant.IsText();
  if (!IsTextType(field.type)) return false;
  const bool noCase = key.Has(files::KeyAttr::NoCase);
  return !term.numeric && term.compare == ExprCompare::Equal && term.upper == noCase &&
         term.constant.IsText() && IsPlainUpperAscii(term.constant.text(), noCase);
}

// The filter's first usable term on a key's first component, for choosing a key.
int KeyScoreForFilter(const std::vector<ExprRangeTerm>& terms, files::FileDescriptor& primary,
                      const files::KeyDescriptor& key) {
  // A key without components scores 0. An equality on the first component scores 2, any other
  // fitting term 1, so an equality key is preferred over a bounded one.
  if (key.components.empty()) return 0;
  // Components are signed field numbers; a negative one marks a descending component.
  const int field = std::abs(key.components[0]);
  int score = 0;
  for (const ExprRangeTerm& term : terms) {
    if (!TermFits(term, primary, key, field)) continue;
    score = std::max(score, term.compare == ExprCompare::Equal ? 2 : 1);
  }
  return score;
}

// Each of the first `items` order items must be a bare field reference (optionally UPPER) to the
// matching key component's field, with UPPER exactly for a text component of a NOCASE key.
// Directions must agree all the same or all reversed. Example: key (+3, -5) with order "F3, -F5"
// gives same; "-F3, F5" gives reversed, so *backward becomes true; "F3, F5" is mixed and fails.
// More items than components also fail.
bool OrderMatchesKey(std::vector<OrderItem>& order, size_t items, files::FileDescriptor& primary,
                     const files::KeyDescriptor& key, bool* backward) {
  if (items == 0 || key.components.size() < items) return false;
  bool same = true, reversed = true;
  for (size_t i = 0; i < items; ++i) {
    const int component = key.components[i];
    const int fieldNumber = std::abs(component);
    const files::FieldDescriptor& field = primary.FieldAt(fieldNumber);
    FieldRef ref;
    bool upper = false;
    if (!order[i].expression.IsFieldReference(&ref, &upper)) return false;
    if (!field.dims.empty() || ref.address != primary.Field(fieldNumber).address) return false;
    const bool wantUpper = IsTextType(field.type) && key.Has(files::KeyAttr::NoCase);
    if (upper != wantUpper) return false;
    const bool componentDescending = component < 0;
    same = same && order[i].descending == componentDescending;
    reversed = reversed && order[i].descending != componentDescending;
  }
  if (!same && !reversed) return false;
  *backward = !same;
  return true;
}

// Compares against the single stored value: a larger lower bound or a smaller upper bound is
// tighter. An equal value is not tighter, so the bound seen first is kept.
bool Tighter(const ExprValue& candidate, const OwnedOrderValues& current, bool lower) {
  const int c = CompareExprValues(candidate, current.data()[0]);
  return lower ? c > 0 : c < 0;
}

// Builds ranges from the key's first component on. Among fitting terms the first equality wins,
// and each bound keeps the tightest value.
void BuildRanges(AccessPath* path, files::FileDescriptor& primary,
                 const std::vector<ExprRangeTerm>& terms, const ExpressionBindings& bindings) {
  const files::KeyDescriptor& key = *path->key;
  for (int component : key.components) {
    const int fieldNumber = std::abs(component);
    auto range = std::make_unique<ComponentRange>();
    range->field = fieldNumber;
    range->keyDescending = component < 0;
    bool any = false, upperCase = false;
    for (const ExprRangeTerm& term : terms) {
      if (!TermFits(term, primary, key, fieldNumber)) continue;
      upperCase = term.upper;
      switch (term.compare) {
        case ExprCompare::Equal:
          if (!range->fixed) {
            range->fixed = true;
            range->equal.Assign(&term.constant, 1);
          }
          any = true;
          break;
        case ExprCompare::Greater:
        case ExprCompare::GreaterEqual:
          if (!range->hasLower || Tighter(term.constant, range->lower, true)) {
            range->hasLower = true;
            range->lowerInclusive = term.compare == ExprCompare::GreaterEqual;
            range->lower.Assign(&term.constant, 1);
          }
          any = true;
          break;
        case ExprCompare::Less:
        case ExprCompare::LessEqual:
          if (!range->hasUpper || Tighter(term.constant, range->upper, false)) {
            range->hasUpper = true;
            range->upperInclusive = term.compare == ExprCompare::LessEqual;
            range->upper.Assign(&term.constant, 1);
          }
          any = true;
          break;
        case ExprCompare::NotEqual:
          break;
      }
    }
    // The first component that no term constrains ends the ranges. Later components are not
    // narrowed, because key order within the walk depends on it.
    if (!any) return;
    const std::string& label = primary.FieldAt(fieldNumber).label;
    const std::string text = upperCase ? "UPPER(" + label + ")" : label;
    // The range needs its own expression to evaluate the field on each record. If that expression
    // cannot be compiled, the narrowing stops here.
    if (!range->value.Compile(text, bindings)) return;
    // With an equality the bounds are dropped, so Contains and FillSeekValues use only the fixed
    // value.
    if (range->fixed) {
      range->hasLower = range->hasUpper = false;
    }
    const bool fixed = range->fixed;
    path->ranges.push_back(std::move(range));
    // Example: key (A,B,C) with filter A=1 AND B>5 AND C=2 gives A fixed and B bounded below by 5.
    // C gets no range, since records with B>5 are not ordered by C.
    if (!fixed) return;  // the components after a bounded one are not narrowed
  }
}

// Goes through text, so the constant is converted to the field's own type and size.
void WriteValue(const FieldRef& field, const ExprValue& value) {
  FieldFromText(field, ExprValueToText(value));
}

// Copies the raw bytes of T into the field. The caller picks T from the field's type.
template <typename T>
void Store(const FieldRef& field, T value) {
  std::memcpy(field.address, &value, sizeof value);
}

}  // namespace

// Evaluates the field expression on the current record. Example: a lower bound of 10 that is not
// inclusive rejects 10 and accepts 11.
bool ComponentRange::Contains() {
  const ExprValue v = value.Evaluate();
  if (fixed) return CompareExprValues(v, equal.data()[0]) == 0;
  if (hasLower) {
    const int c = CompareExprValues(v, lower.data()[0]);
    if (c < 0 || (c == 0 && !lowerInclusive)) return false;
  }
  if (hasUpper) {
    const int c = CompareExprValues(v, upper.data()[0]);
    if (c > 0 || (c == 0 && !upperInclusive)) return false;
  }
  return true;
}

// Without ranges every record lies in range.
bool AccessPath::InRange() {
  for (auto& range : ranges) {
    if (!range->Contains()) return false;
  }
  return true;
}

// The first key, by key number, whose components match the order is walked. Failing that, the key
// with the highest filter score is walked, an earlier key winning ties. If no key scores, key
// stays null and the file is read in record order.
AccessPath ChooseAccessPath(files::FileDescriptor& declared, std::vector<OrderItem>& order,
                            size_t orderItems, Expression* filter,
                            const ExpressionBindings& bindings) {
  files::FileDescriptor& primary = declared.Current();
  AccessPath path;
  // Clipped so OrderMatchesKey never indexes past the order list.
  orderItems = std::min(orderItems, order.size());
  for (int k = 1; k <= primary.keyCount && orderItems > 0; ++k) {
    bool backward = false;
    if (OrderMatchesKey(order, orderItems, primary, primary.Key(k), &backward)) {
      path.key = &primary.Key(k);
      path.backward = backward;
      path.orderFromKey = true;
      break;
    }
  }
  // A static empty list gives the reference something to bind to when there is no compiled filter.
  static const std::vector<ExprRangeTerm> kNoTerms;
  const std::vector<ExprRangeTerm>& terms =
      filter != nullptr && filter->IsCompiled() ? filter->RangeTerms() : kNoTerms;
  // No key delivers the order, so the key is chosen only to narrow the walk by the filter.
  if (path.key == nullptr) {
    int best = 0;
    for (int k = 1; k <= primary.keyCount; ++k) {
      const int score = KeyScoreForFilter(terms, primary, primary.Key(k));
      if (score > best) {
        best = score;
        path.key = &primary.Key(k);
      }
    }
    // Without order items the key walked is the order; with items a buffer sorts.
    path.orderFromKey = orderItems == 0;
  }
  // Ranges also narrow a key walked for the order, as long as the filter has terms on its leading
  // components.
  if (path.key != nullptr && !terms.empty()) BuildRanges(&path, primary, terms, bindings);
  return path;
}

// `smallest` is true for the first value of an ascending component or the last of a descending
// one. Example: descending component with first=true writes the largest value.
bool FillKeyExtreme(files::FileDescriptor& declared, int fieldNumber, bool keyDescending,
                    bool first) {
  files::FileDescriptor& primary = declared.Current();
  const files::FieldDescriptor& descriptor = primary.FieldAt(fieldNumber);
  const FieldRef field = primary.Field(fieldNumber);
  const bool smallest = first != keyDescending;
  switch (descriptor.type) {
    case FieldType::Byte:
      Store<uint8_t>(field, smallest ? 0 : UINT8_MAX);
      return true;
    case FieldType::Short:
      Store<int16_t>(field, smallest ? INT16_MIN : INT16_MAX);
      return true;
    case FieldType::UShort:
      Store<uint16_t>(field, smallest ? 0 : UINT16_MAX);
      return true;
    case FieldType::Long:
    case FieldType::Date:
    case FieldType::Time:
      Store<int32_t>(field, smallest ? INT32_MIN : INT32_MAX);
      return true;
    case FieldType::ULong:
      Store<uint32_t>(field, smallest ? 0 : UINT32_MAX);
      return true;
    case FieldType::SReal:
      Store<float>(field, smallest ? -FLT_MAX : FLT_MAX);
      return true;
    case FieldType::Real:
      Store<double>(field, smallest ? -DBL_MAX : DBL_MAX);
      return true;
    // Fills every digit with 9 within digits and places. Example: digits 5, places 2 gives
    // "-999.99" as the smallest value and "999.99" as the largest. Zero digits cannot be written.
    case FieldType::Decimal: {
      if (descriptor.digits == 0) return false;
      std::string text = smallest ? "-" : "";
      text.append(static_cast<size_t>(descriptor.digits - descriptor.places), '9');
      if (descriptor.places != 0) {
        text += ".";
        text.append(descriptor.places, '9');
      }
      FieldFromText(field, text);
      return true;
    }
    case FieldType::String:
    case FieldType::CString:
    case FieldType::PString:
      // Zero bytes come first in every collation; the last text is not known here.
      if (!smallest) return false;
      std::memset(field.address, 0, field.size);
      return true;
    default:
      return false;
  }
}

// Components with a range get their fixed value or the bound met first. All others get the extreme
// for the walk's start. A free component without that bound also falls back to the extreme.
bool FillSeekValues(files::FileDescriptor& declared, const AccessPath& path, bool forward) {
  files::FileDescriptor& primary = declared.Current();
  if (path.key == nullptr) return false;
  const files::KeyDescriptor& key = *path.key;
  for (size_t i = 0; i < key.components.size(); ++i) {
    const int fieldNumber = std::abs(key.components[i]);
    const bool keyDescending = key.components[i] < 0;
    const FieldRef field = primary.Field(fieldNumber);
    if (i < path.ranges.size()) {
      const ComponentRange& range = *path.ranges[i];
      if (range.fixed) {
        WriteValue(field, range.equal.data()[0]);
        continue;
      }
      // The bound met first in walking order: in value order that is the lower bound when
      // walking forward over an ascending component (or backward over a descending one).
      const bool wantLower = forward != keyDescending;
      if (wantLower && range.hasLower) {
        WriteValue(field, range.lower.data()[0]);
        continue;
      }
      if (!wantLower && range.hasUpper) {
        WriteValue(field, range.upper.data()[0]);
        continue;
      }
    }
    // Fails, for example, on a text component that needs its largest value for a backward walk.
    if (!FillKeyExtreme(primary, fieldNumber, keyDescending, forward)) return false;
  }
  return true;
}

}  // namespace mivo::views
