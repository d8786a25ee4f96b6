// Program-wide objects the dictionary relies on: the global error manager.
#include "app/dictionary.h"

namespace mivo::app {

ErrorClass GlobalErrors;

}  // namespace mivo::app
