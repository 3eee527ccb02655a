#pragma once

// The WeChat Pay code of an order: its text as a plain square QR code (error correction M) on white.
// An empty or unencodable text draws an empty white box.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

class PaymentQrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool encoded READ encoded NOTIFY textChanged)
public:
    explicit PaymentQrCode(QQuickItem* parent = nullptr);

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
