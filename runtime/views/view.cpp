// The view object, its descriptor and the view engine's driver registration.
#include "runtime/views/view.h"

#include <mutex>
#include <unordered_map>

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "runtime/views/view_instance.h"

namespace mivo::views {

namespace {

// A function-local static is built on first call, so it exists before any View registers, whatever
// the order of static initialisation.
std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Keys are the addresses of Views' own `descriptor_` members, so only those exact objects are
// found.
std::unordered_map<const files::FileDescriptor*, View*>& Registry() {
  static std::unordered_map<const files::FileDescriptor*, View*> views;
  return views;
}

class ViewDriver final : public files::FileDriver {
 public:
  int CreateInstance(files::FileDescriptor& file,
                     std::unique_ptr<files::DriverInstance>* instance) override {
    View* view = View::Of(file);
    // A descriptor with no registered View cannot get a view instance.
    if (view == nullptr) return errors::UnsupportedFunction;
    *instance = std::make_unique<ViewInstance>(*view);
    return errors::NoError;
  }
};

files::FileDescriptor DeclareViewDescriptor(const files::FileDescriptor& primary) {
  // Only the primary's label is taken over.
  return files::FileDeclaration(primary.label).Driver("VIEW").Build();
}

}  // namespace

files::DriverDescriptor& ViewDriverDescriptor() {
  using files::OpCode;
  static ViewDriver driver;
  // The lambda runs once, the first time this function is called.
  static files::DriverDescriptor descriptor = [] {
    files::DriverDescriptor d = files::DriverDescriptor::Make(
        "VIEW", "View engine", "",
        {OpCode::OPEN, OpCode::CLOSE, OpCode::SETview, OpCode::RESETviewfile, OpCode::NEXT,
         OpCode::PREVIOUS, OpCode::SKIP, OpCode::POSITIONfile, OpCode::RESETfile,
         OpCode::REGETfile, OpCode::GETfileptr, OpCode::RECORDSfile, OpCode::PUT,
         OpCode::DELETE, OpCode::HOLDfile, OpCode::HOLDfilesec, OpCode::RELEASE, OpCode::WATCH,
         OpCode::FLUSH, OpCode::BUFFER, OpCode::SET_PROPERTY, OpCode::GET_PROPERTY},
        {});
    d.entry = &ViewEntry;
    d.driver = &driver;
    return d;
  }();
  return descriptor;
}

// Every operation on a view goes through RunOperation with the one shared descriptor.
int32_t ViewEntry(files::OpCode op, files::FileDescriptor* view, files::ArgBlock* args) {
  return files::RunOperation(ViewDriverDescriptor(), op, view, args);
}

View::View(ViewDeclaration declaration)
    : declaration_(std::move(declaration)),
      descriptor_(DeclareViewDescriptor(declaration_.Primary())) {
  descriptor_.driver = &ViewDriverDescriptor();
  descriptor_.entry = &ViewEntry;
  // Registration comes last, after the descriptor has its driver and entry.
  std::lock_guard lock(RegistryMutex());
  Registry()[&descriptor_] = this;
}

View::~View() {
  {
    // Unregistering before the instance is reset means View::Of no longer finds a View that is
    // being destroyed.
    std::lock_guard lock(RegistryMutex());
    Registry().erase(&descriptor_);
  }
  descriptor_.instance.reset();  // the view state refers to the declaration
}

View* View::Of(const files::FileDescriptor& descriptor) {
  std::lock_guard lock(RegistryMutex());
  auto it = Registry().find(&descriptor);
  return it == Registry().end() ? nullptr : it->second;
}

void SetView(View& view, int32_t items) {
  // The item count travels in `args.count` of a SETview call.
  files::ArgBlock args;
  args.count = items;
  files::Call(view.Descriptor(), files::OpCode::SETview, args);
}

}  // namespace mivo::views
