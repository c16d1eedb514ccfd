#pragma once
// The far end of an emulated device node: a umockdev ioctl handler (a
// UMockdevIoctlBase subclass) that hands every open, ioctl, read and write a
// program makes on the node to a NodeFarEnd.
//
// The calls come on the test bed's own thread. They must not block: a call
// finishes the request with umockdev_ioctl_client_complete before it returns.

#include <umockdev.h>

namespace hidraw_test {

class NodeFarEnd {
public:
    virtual ~NodeFarEnd() = default;
    // A program opened the node; `client` stands for that open file until it
    // is closed.
    virtual void Opened(UMockdevIoctlClient* client) = 0;
    virtual void Ioctl(UMockdevIoctlClient* client) = 0;
    virtual void Read(UMockdevIoctlClient* client) = 0;
    virtual void Write(UMockdevIoctlClient* client) = 0;
};

// A new handler (one reference, the caller's) that forwards to `farEnd`,
// which must outlive its attachment to a bed.
UMockdevIoctlBase* NewNodeHandler(NodeFarEnd& farEnd);

} // namespace hidraw_test
