// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a test's code says through Qt's message handler.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Every message that reaches the message handler, from any thread, while one is alive.
class MessageCapture {
 public:
  MessageCapture() {
    QMutexLocker lock(&mutex_);
    said_.clear();
    previous_ = qInstallMessageHandler(&MessageCapture::Take);
  }
  ~MessageCapture() { qInstallMessageHandler(previous_); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  static QStringList Said() {
    QMutexLocker lock(&mutex_);
    return said_;
  }

 private:
  static void Take(QtMsgType, const QMessageLogContext& context, const QString& message) {
    QMutexLocker lock(&mutex_);
    said_ << QString::fromLatin1(context.category ? context.category : "default") + ": " + message;
  }
  static inline QMutex mutex_;
  static inline QStringList said_;
  QtMessageHandler previous_;
};
