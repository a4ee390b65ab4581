#pragma once
// The engine's debugging log, off by default: QT_LOGGING_RULES="kes.engine.debug=true", with
// QT_MESSAGE_PATTERN="%{time boot} %{threadid} %{message}" to time the start of a picture.

#include <QLoggingCategory>

namespace kes {

Q_DECLARE_LOGGING_CATEGORY(kesEngine)

} // namespace kes
