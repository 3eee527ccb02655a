#include "im_log.h"

namespace kiwa::core {

Q_LOGGING_CATEGORY(lcIm, "kiwa.core.im")

} // namespace kiwa::core
