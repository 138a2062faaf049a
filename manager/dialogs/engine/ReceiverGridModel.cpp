/*
 * Presents the receivers of an owned engine configuration to a table view. The cells are read from
 * the configuration on demand and nothing is cached, so whoever changes the list through Config()
 * must call ReceiversChanged afterwards. Until SetConfig has supplied a configuration, the table
 * has columns but no rows.
 */
#include "manager/dialogs/engine/ReceiverGridModel.h"
#include "manager/services/QtText.h"

#include "foundation/Format.h"

// English captions in the order of TColumn, shown until SetCaptions replaces them.
TReceiverGridModel::TReceiverGridModel(QObject *parent)
    : QAbstractTableModel(parent), FCaptions{
                                       "Name",      "Host",           "Port",       "Transport",
                                       "Delimiter", "Forward Header", "Persistent", "No Delim On Last"} {}

void TReceiverGridModel::SetConfig(std::unique_ptr<TSysLogSvcConfig> config) {
  beginResetModel();
  // Frees the former configuration within the reset, so pointers and references taken from
  // Config() before are no longer valid.
  FConfig = std::move(config);
  endResetModel();
}

void TReceiverGridModel::ReceiversChanged() {
  // Called after the list has changed. A full reset makes the views read everything again, but
  // also drops their current index.
  beginResetModel();
  endResetModel();
}

void TReceiverGridModel::SetCaptions(const std::array<std::string, ColumnCount> &captions,
                                     const std::string &forwardedIPs) {
  FCaptions = captions;
  FForwardedIPs = forwardedIPs;
  emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int TReceiverGridModel::rowCount(const QModelIndex &parent) const {
  // A table has no child rows, so a valid parent gives 0.
  return parent.isValid() || !FConfig ? 0 : FConfig->Receivers().Count();
}

int TReceiverGridModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TReceiverGridModel::data(const QModelIndex &index, int role) const {
  if (!FConfig || !index.isValid() || index.row() >= FConfig->Receivers().Count())
    return {};
  const TSyslogReceiver &receiver = FConfig->Receivers()[index.row()];
  const int column = index.column();
  if (role == Qt::DisplayRole) {
    switch (column) {
    case colName:
      return Q(receiver.Name());
    case colHost:
      return Q(receiver.Host());
    case colPort:
      return static_cast<int>(receiver.Port());
    case colTransport:
      return Q(TransportToString(receiver.Transport()));
    case colDelimiter:
      // Datagrams are not delimited, so the cell stays empty whatever delimiter the receiver
      // stores.
      return receiver.Transport() == sltUDP ? QString() : Q(DelimiterToString(receiver.TCPDelimiter()));
    case colForwardHeader:
      return Q(receiver.ForwardHeader());
    default:
      return {};
    }
  }
  if (role == Qt::CheckStateRole) {
    // Only the two option columns answer this role; the empty value for the others keeps views
    // from drawing a check box there.
    if (column == colPersistent)
      return receiver.PersistentConnection() ? Qt::Checked : Qt::Unchecked;
    if (column == colNoDelim)
      return receiver.NoDelimOnLast() ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (role == Qt::ToolTipRole && column == colForwardHeader && !receiver.ForwardIPList().empty()) {
    // The first address right behind the colon, each one on a line of its own.
    std::string hint = Format("%s:", FForwardedIPs);
    for (const std::string &ip : receiver.ForwardIPList())
      hint += ip + "\n";
    return Q(hint);
  }
  return {};
}

QVariant TReceiverGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole)
    return Q(FCaptions[static_cast<size_t>(section)]);
  if (role == Qt::ToolTipRole && section == colNoDelim)
    return Q(FCaptions[static_cast<size_t>(section)]);
  return {};
}
