// Binding entries to DAT:Record fields.
#include "app/field_binding.h"

#include "runtime/values/field.h"
#include "runtime/values/format.h"
#include "runtime/window/engine.h"

namespace mivo::app {

void BindDataField(int32_t control, DataField field, const std::string& picture) {
  ControlBinding binding;
  // DATA is a THREAD file: the record is looked up on the thread that moves the value.
  binding.read = [field, picture] {
    std::string text = Format(FieldToText(DATA.Current().Field(field)), picture);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  binding.write = [field](const std::string& text) { FieldFromText(DATA.Current().Field(field), text); };
  WindowEngine::Current()->Bind(control, std::move(binding));
}

}  // namespace mivo::app
