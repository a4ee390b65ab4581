#pragma once
// Per-channel loudness of rendered sound: RMS of each channel of a WAV file, for
// checking volume and balance in decibels on the real engine.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QtEndian>
#include <cmath>

namespace kes::test {

struct Loudness {
    int channels = 0;
    QList<double> rms;
};

// Skips `skipSeconds` at both ends, where the sound fades in and out.
inline Loudness measureWav(const QString& path, double skipSeconds) {
    Loudness out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray wav = f.readAll();
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") return out;
    int format = 0, channels = 0, bits = 0, rate = 0;
    qsizetype pos = 12;
    QByteArray data;
    while (pos + 8 <= wav.size()) {
        const QByteArray id = wav.mid(pos, 4);
        quint32 size = qFromLittleEndian<quint32>(wav.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (id == "fmt ") {
            format = qFromLittleEndian<quint16>(wav.constData() + body);
            channels = qFromLittleEndian<quint16>(wav.constData() + body + 2);
            rate = int(qFromLittleEndian<quint32>(wav.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(wav.constData() + body + 14);
            if (format == 0xFFFE) format = qFromLittleEndian<quint16>(wav.constData() + body + 24);
        } else if (id == "data") {
            // A header left unfinished says 0 or 0xFFFFFFFF: the data runs to the end.
            if (size == 0 || body + qsizetype(size) > wav.size()) size = quint32(wav.size() - body);
            data = wav.mid(body, size);
            break;
        }
        pos = body + size + (size & 1);
    }
    if (channels <= 0 || rate <= 0 || bits < 8 || data.isEmpty()) return out;
    const int bytes = bits / 8;
    const qsizetype frames = data.size() / (bytes * channels);
    const qsizetype skip = qsizetype(skipSeconds * rate);
    if (frames <= 2 * skip) return out;
    QList<double> sum(channels, 0.0);
    for (qsizetype i = skip; i < frames - skip; ++i) {
        for (int c = 0; c < channels; ++c) {
            const char* p = data.constData() + (i * channels + c) * bytes;
            double v = 0;
            if (format == 3 && bits == 32)
                v = qFromLittleEndian<float>(p);
            else if (format == 1 && bits == 16)
                v = qFromLittleEndian<qint16>(p) / 32768.0;
            else if (format == 1 && bits == 32)
                v = qFromLittleEndian<qint32>(p) / 2147483648.0;
            else
                return out;
            sum[c] += v * v;
        }
    }
    out.channels = channels;
    for (double s : sum)
        out.rms << std::sqrt(s / double(frames - 2 * skip));
    return out;
}

// A 2 s, 440 Hz tone on both channels of a float WAV, the reference for every measure.
inline QString makeStereoTone(const QString& folder) {
    const QString path = folder + QStringLiteral("/stereo.wav");
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=440:duration=2:sample_rate=48000", "-ac",
                                        "2", "-c:a", "pcm_f32le", path});
    return ff.waitForFinished(60000) && ff.exitCode() == 0 ? path : QString();
}

inline double dB(double rms, double reference) {
    return 20.0 * std::log10(rms / reference);
}

// Both channels of `l` lie the given decibels from the reference, within 0.1 dB.
inline void compareChannelsDb(const Loudness& l, const Loudness& reference, double leftDb,
                              double rightDb) {
    QCOMPARE(l.channels, 2);
    const double left = dB(l.rms[0], reference.rms[0]);
    const double right = dB(l.rms[1], reference.rms[1]);
    const QByteArray got = QString("left %1 dB, right %2 dB").arg(left).arg(right).toUtf8();
    QVERIFY2(std::abs(left - leftDb) < 0.1, got);
    QVERIFY2(std::abs(right - rightDb) < 0.1, got);
}

} // namespace kes::test
