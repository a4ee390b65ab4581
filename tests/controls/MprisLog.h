#pragma once
// What a desktop widget hears from the player over MPRIS: every PropertiesChanged of the
// player's interface and every Seeked.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kes::test {

class MprisLog : public QObject {
    Q_OBJECT
  public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
    // The last value sent for `property`, invalid when none was.
    QVariant last(const QString& property) const {
        for (auto it = changes.crbegin(); it != changes.crend(); ++it)
            if (it->contains(property)) return it->value(property);
        return {};
    }
  public slots:
    void changed(const QString& interface, const QVariantMap& props, const QStringList&) {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player")) changes << props;
    }
    void seeked(qlonglong position) { seeks << position; }
};

} // namespace kes::test
