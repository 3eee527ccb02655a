#pragma once

// What the QML avatar controls need from C++: what a value shows (resolveAvatarFace, with our own
// mascot and pair pictures only while they exist among the embedded files: a missing one falls back to
// the default octopus, never to a broken image), and a part's thumbnail as a painted item.

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantMap>
#include <QtQml/qqml.h>

namespace kiwa::components {

class OctopusArt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit OctopusArt(QObject* parent = nullptr);

    // {kind: "octopus" | "picture" | "photo" | "letter" | "empty", source, scale}; "picture" is one of
    // our mascot or pair pictures ("embedded:/art/..."), "octopus" carries a costume value.
    Q_INVOKABLE QVariantMap face(bool agent, const QString& value, const QString& name, bool framed) const;
    // The costume of `value` (the default one when it is none) wearing the face `expressionId`.
    Q_INVOKABLE QString withFace(const QString& value, const QString& expressionId) const;
    // Whether one of our pictures ("/art/avatars/...") exists and reads as a picture (decoded once, kept).
    Q_INVOKABLE bool hasPicture(const QString& path) const;
};

// A part of the wardrobe centred in a square thumbnail, its visible box filling 78 % of the side;
// an unknown part leaves the square empty.
class PartThumb : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString part READ part WRITE setPart NOTIFY partChanged)
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged)
public:
    explicit PartThumb(QQuickItem* parent = nullptr);

    QString part() const { return m_part; }
    void setPart(const QString& part);
    int size() const { return m_size; }
    void setSize(int size);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void partChanged();
    void sizeChanged();

private:
    QString m_part;
    int m_size = 26;
};

// One of our whole pictures (a mascot, a pair half or cover: "/art/avatars/..."), read from the
// embedded table and drawn fitted and centred, pixel art left unfiltered. A missing picture draws
// nothing. Decoded pictures are kept for the process: there are only a few dozen.
class ArtPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY pathChanged)
public:
    explicit ArtPicture(QQuickItem* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path);
    bool loaded() const { return !m_image.isNull(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void pathChanged();

private:
    QString m_path;
    QImage m_image;
};

} // namespace kiwa::components
