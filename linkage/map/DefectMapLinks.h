#pragma once
// The defect map's links to its three data sources: each follows its
// source's table through the grid model's change notices and calls its own
// load on the map when the table opens, and repaints the map when a change is
// posted. A freed source leaves the link empty.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "platform/db/TableModel.h"

class TDefectMap;

class TMapDataLink : public QObject
{
public:
    explicit TMapDataLink(TDefectMap* map)
        : map_(map)
    {
    }
    ~TMapDataLink() override { detach(); }

    void SetSource(TableModel* source)
    {
        detach();
        source_ = source;
        if (!source)
            return;
        wasActive_ = active();
        connections_[0] = QObject::connect(source, &QAbstractItemModel::modelReset, this, [this] { changed(); });
        connections_[1] = QObject::connect(source, &QAbstractItemModel::dataChanged, this, [this] { changed(); });
        if (wasActive_)
            loadNow();
    }
    [[nodiscard]] TableModel* Source() const { return source_.data(); }
    [[nodiscard]] Table* SourceTable() const { return source_ ? source_->GetTable() : nullptr; }

protected:
    virtual void load() = 0;
    TDefectMap* map_;

private:
    [[nodiscard]] bool active() const;
    void loadNow();
    void changed()
    {
        const bool now = active();
        const bool opened = now && !wasActive_;
        wasActive_ = now;
        if (opened)
            loadNow();
        else if (now)
            repaint();
    }
    void repaint();
    void detach()
    {
        for (QMetaObject::Connection& c : connections_)
            QObject::disconnect(c);
    }

    QPointer<TableModel> source_;
    QMetaObject::Connection connections_[2];
    bool wasActive_ = false;
};

class TWaferDataLink : public TMapDataLink
{
public:
    using TMapDataLink::TMapDataLink;

protected:
    void load() override;
};

class TDieMapDataLink : public TMapDataLink
{
public:
    using TMapDataLink::TMapDataLink;

protected:
    void load() override;
};

class TDefectDataLink : public TMapDataLink
{
public:
    using TMapDataLink::TMapDataLink;

protected:
    void load() override;
};
