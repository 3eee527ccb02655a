#pragma once

// A QR code drawn the way Kiwa draws them (see social/qr_picture.h), as an item of the interface. An
// empty or unencodable text draws an empty white tile.

#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

class InviteQrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Whether the text made a code (false for the empty tile).
    Q_PROPERTY(bool encoded READ encoded NOTIFY textChanged)
public:
    explicit InviteQrCode(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool encoded() const { return m_encoded; }
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    bool m_encoded = false;
};
