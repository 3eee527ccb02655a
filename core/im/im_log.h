#pragma once

#include <QLoggingCategory>

namespace kiwa::core {

Q_DECLARE_LOGGING_CATEGORY(lcIm) // IM, upload, reminder and workspace services; outbox; endpoint

} // namespace kiwa::core
