#pragma once

// The countries and regions of the area-code picker, with a filter over name and code. Names are
// Simplified Chinese in the cn region and English overseas.

#include "app_config.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace kiwa::core {

struct CountryCode {
    QLatin1String areaCode;
    QString zhName;
    QLatin1String enName;
};

// The picker's table, most used first.
const QList<CountryCode>& countryCodes();

class CountryCodeModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, AreaCodeRole };

    explicit CountryCodeModel(MarketRegion region = getMarketRegion(), QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString filter() const { return m_filter; }
    // Matches names (case-insensitive) and area codes ("+852", "852", "85").
    void setFilter(const QString& filter);

Q_SIGNALS:
    void filterChanged();
    void countChanged();

private:
    QString nameOf(const CountryCode& c) const;

    MarketRegion m_region;
    QString m_filter;
    QList<CountryCode> m_rows;
};

} // namespace kiwa::core
