#include "shared/FileUrl.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace kes {

bool looksLikeUrl(const QString& text) {
    static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return url.match(text).hasMatch();
}

QString localPathOfUrl(const QString& text) {
    if (!looksLikeUrl(text)) return {};
    QUrl url(text);
    if (!url.isValid() || !url.isLocalFile()) return {};
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost({}); // else Qt reads the host as a network share
    else if (!host.isEmpty())
        return {};
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path)) return {};
    return QDir::cleanPath(path);
}

} // namespace kes
