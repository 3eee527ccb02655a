/*
 * Holds a fixed table of telephone area codes with Chinese and English names, and a flat list
 * model over it for choosing a code. The model shows each name in the language chosen by its
 * MarketRegion and keeps only the rows that match a filter. m_rows holds the visible rows and is
 * rebuilt from the whole table each time the filter changes.
 */
#include "country_codes.h"

namespace kiwa::core {

const QList<CountryCode>& countryCodes() {
    // Built once and shared by every model; its order is the display order. Area code 1 appears on
    // two rows, so a code does not identify a single row.
    static const QList<CountryCode> table{
        {QLatin1String("86"), QStringLiteral("中国大陆"), QLatin1String("Chinese mainland")},
        {QLatin1String("852"), QStringLiteral("中国香港"), QLatin1String("Hong Kong, China")},
        {QLatin1String("853"), QStringLiteral("中国澳门"), QLatin1String("Macao, China")},
        {QLatin1String("886"), QStringLiteral("中国台湾"), QLatin1String("Taiwan, China")},
        {QLatin1String("1"), QStringLiteral("美国"), QLatin1String("United States")},
        {QLatin1String("1"), QStringLiteral("加拿大"), QLatin1String("Canada")},
        {QLatin1String("44"), QStringLiteral("英国"), QLatin1String("United Kingdom")},
        {QLatin1String("81"), QStringLiteral("日本"), QLatin1String("Japan")},
        {QLatin1String("82"), QStringLiteral("韩国"), QLatin1String("South Korea")},
        {QLatin1String("65"), QStringLiteral("新加坡"), QLatin1String("Singapore")},
        {QLatin1String("60"), QStringLiteral("马来西亚"), QLatin1String("Malaysia")},
        {QLatin1String("66"), QStringLiteral("泰国"), QLatin1String("Thailand")},
        {QLatin1String("84"), QStringLiteral("越南"), QLatin1String("Vietnam")},
        {QLatin1String("63"), QStringLiteral("菲律宾"), QLatin1String("Philippines")},
        {QLatin1String("62"), QStringLiteral("印度尼西亚"), QLatin1String("Indonesia")},
        {QLatin1String("91"), QStringLiteral("印度"), QLatin1String("India")},
        {QLatin1String("61"), QStringLiteral("澳大利亚"), QLatin1String("Australia")},
        {QLatin1String("64"), QStringLiteral("新西兰"), QLatin1String("New Zealand")},
        {QLatin1String("49"), QStringLiteral("德国"), QLatin1String("Germany")},
        {QLatin1String("33"), QStringLiteral("法国"), QLatin1String("France")},
        {QLatin1String("39"), QStringLiteral("意大利"), QLatin1String("Italy")},
        {QLatin1String("34"), QStringLiteral("西班牙"), QLatin1String("Spain")},
        {QLatin1String("31"), QStringLiteral("荷兰"), QLatin1String("Netherlands")},
        {QLatin1String("41"), QStringLiteral("瑞士"), QLatin1String("Switzerland")},
        {QLatin1String("46"), QStringLiteral("瑞典"), QLatin1String("Sweden")},
        {QLatin1String("7"), QStringLiteral("俄罗斯"), QLatin1String("Russia")},
        {QLatin1String("971"), QStringLiteral("阿联酋"), QLatin1String("United Arab Emirates")},
        {QLatin1String("55"), QStringLiteral("巴西"), QLatin1String("Brazil")},
        {QLatin1String("52"), QStringLiteral("墨西哥"), QLatin1String("Mexico")},
        {QLatin1String("27"), QStringLiteral("南非"), QLatin1String("South Africa")},
    };
    return table;
}

CountryCodeModel::CountryCodeModel(MarketRegion region, QObject* parent)
    : QAbstractListModel(parent)
    , m_region(region)
    , m_rows(countryCodes()) {}

// A flat list: only the invisible root has rows.
int CountryCodeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString CountryCodeModel::nameOf(const CountryCode& c) const {
    // Overseas shows English names; any other region shows Chinese ones.
    return m_region == MarketRegion::Overseas ? QString(c.enName) : c.zhName;
}

QVariant CountryCodeModel::data(const QModelIndex& index, int role) const {
    // Rows past the visible count give an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CountryCode& c = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return nameOf(c);
    case AreaCodeRole:
        return QString(c.areaCode);
    default:
        return {};
    }
}

QHash<int, QByteArray> CountryCodeModel::roleNames() const {
    // These are the names views use to read the two roles.
    return {{NameRole, "name"}, {AreaCodeRole, "areaCode"}};
}

void CountryCodeModel::setFilter(const QString& filter) {
    // Compared before trimming, so changing 8 to " 8" still rebuilds the same rows.
    if (filter == m_filter)
        return;
    m_filter = filter;
    QString needle = filter.trimmed();
    // A leading plus is dropped so that +8 matches area codes: needle 8 keeps 86, 852, 853, 886,
    // 81, 82 and 84, seven rows, since no name contains 8.
    if (needle.startsWith(QLatin1Char('+')))
        needle.remove(0, 1);
    beginResetModel();
    m_rows.clear();
    // Rebuilt from the whole table rather than from the current rows, so widening the filter
    // brings rows back; an empty needle keeps all of them.
    for (const CountryCode& c : countryCodes())
        if (needle.isEmpty() || nameOf(c).contains(needle, Qt::CaseInsensitive) ||
            QString(c.enName).contains(needle, Qt::CaseInsensitive) || QString(c.areaCode).startsWith(needle))
            m_rows.append(c);
    endResetModel();
    Q_EMIT filterChanged();
    // countChanged is emitted even when the number of rows stayed the same.
    Q_EMIT countChanged();
}

} // namespace kiwa::core
