#pragma once
// The receivers of an engine configuration as a read-only table: name, host,
// port, transport, delimiter (empty for UDP), forward header with the
// forwarded addresses as its hint, and the two connection options as check
// boxes. The model owns the configuration it shows.
#include "model/SysLogSvcConfig.h"

#include <QAbstractTableModel>

#include <array>
#include <memory>
#include <string>

class TReceiverGridModel : public QAbstractTableModel {
  Q_OBJECT

public:
  enum TColumn {
    colName,
    colHost,
    colPort,
    colTransport,
    colDelimiter,
    colForwardHeader,
    colPersistent,
    colNoDelim,
    ColumnCount
  };

  explicit TReceiverGridModel(QObject *parent = nullptr);

  // Takes the configuration over; the one shown before is freed.
  void SetConfig(std::unique_ptr<TSysLogSvcConfig> config);
  TSysLogSvcConfig *Config() const { return FConfig.get(); }
  // Announces a change of the receiver list.
  void ReceiversChanged();

  // Column captions, and the title of the forward header hint.
  void SetCaptions(const std::array<std::string, ColumnCount> &captions, const std::string &forwardedIPs);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  std::unique_ptr<TSysLogSvcConfig> FConfig;
  std::array<std::string, ColumnCount> FCaptions;
  std::string FForwardedIPs = "Forwarded IPs";
};
