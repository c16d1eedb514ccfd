/*
 * Connects GObject's C-style virtual functions to a C++ interface: class initialisation fills the
 * base class's slots with captureless lambdas, and each finds the far end through the instance it
 * is given.
 */
#include "NodeHandler.h"

namespace {

struct TolvikNodeHandler {
    // Must stay the first member: GObject and the cast in FarEndOf treat a pointer to the instance
    // and one to its base as the same address.
    UMockdevIoctlBase parent;
    hidraw_test::NodeFarEnd* farEnd;
};

struct TolvikNodeHandlerClass {
    UMockdevIoctlBaseClass parent;
};

G_DEFINE_TYPE(TolvikNodeHandler, tolvik_node_handler, UMOCKDEV_TYPE_IOCTL_BASE)

hidraw_test::NodeFarEnd& FarEndOf(UMockdevIoctlBase* handler) {
    return *reinterpret_cast<TolvikNodeHandler*>(handler)->farEnd;
}

void tolvik_node_handler_init(TolvikNodeHandler* self) {
    self->farEnd = nullptr;
}

void tolvik_node_handler_class_init(TolvikNodeHandlerClass* klass) {
    UMockdevIoctlBaseClass* base = &klass->parent;
    base->client_connected = [](UMockdevIoctlBase* self, UMockdevIoctlClient* client) {
        FarEndOf(self).Opened(client);
    };
    // TRUE tells umockdev the request is handled, so the far end must complete the client itself,
    // on errors too.
    base->handle_ioctl = [](UMockdevIoctlBase* self, UMockdevIoctlClient* client) -> gboolean {
        FarEndOf(self).Ioctl(client);
        return TRUE;
    };
    base->handle_read = [](UMockdevIoctlBase* self, UMockdevIoctlClient* client) -> gboolean {
        FarEndOf(self).Read(client);
        return TRUE;
    };
    base->handle_write = [](UMockdevIoctlBase* self, UMockdevIoctlClient* client) -> gboolean {
        FarEndOf(self).Write(client);
        return TRUE;
    };
}

} // namespace

namespace hidraw_test {

UMockdevIoctlBase* NewNodeHandler(NodeFarEnd& farEnd) {
    auto* handler =
        static_cast<TolvikNodeHandler*>(g_object_new(tolvik_node_handler_get_type(), nullptr));
    handler->farEnd = &farEnd;
    return &handler->parent;
}

} // namespace hidraw_test
