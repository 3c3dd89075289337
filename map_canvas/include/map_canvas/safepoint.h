#pragma once

#include <map_canvas/map_item.h>

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/repeated_lines.h>

#include <QFont>

#include <memory>

// The safety ring at the nearest obstacle, coloured by the bridge's slow and
// stop distances, which it reads at every paint.
class SafePoint : public MapItem {
public:
    // Shown until the first setMinDist: the distance the panel reports when
    // nothing is near.
    static constexpr double kInitialMinDist = 1000;

    explicit SafePoint(std::shared_ptr<JsonrpcServer> server);

    // Metres, shown at the next paint; the flag has no effect.
    void setMinDist(double dist, bool flag);
    double minDist() const { return minDist_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF boundsFor(double dist) const;
    void tellDistances(double dist, double slow, double stop);

    double minDist_ = kInitialMinDist;
    JsonrpcServerPtr server_;
    int L_;
    QFont font_;
    QRectF bounds_;
    RepeatedLines said_; // painted at every frame: the same distances are told once
};
