/* A program that holds the X clipboard as another program would: clipboard_owner TEXT DELAY_MS.
 * It takes the CLIPBOARD, prints "ready" when it holds it, and answers every request for the
 * clipboard's targets or its text DELAY_MS milliseconds late; with DELAY_MS below 0 it never
 * answers. It runs until it is ended or loses the clipboard. */
#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Connects to the X server, makes a window that is never mapped to own the selection, and serves
   events one at a time in a single loop. Atom turns names into the atoms that both the ownership
   request and the replies need. Each request is answered in two steps: the data goes into a
   property on the requestor's window, then a notify event names that property. The loop ends when
   the selection or the connection is lost. */
static xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: clipboard_owner TEXT DELAY_MS\n");
        return 2;
    }
    const char* text = argv[1];
    const long delay = strtol(argv[2], NULL, 10);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "clipboard_owner: no display\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    /* The display string picks the screen: ":0.1" gives 1, so the iterator moves one step from the
       first root. */
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    xcb_window_t w = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      it.data->root_visual, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD"), targets = Atom(c, "TARGETS"), utf8 = Atom(c, "UTF8_STRING");
    xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
    /* Taking a selection has no reply of its own, so the owner is asked for; the round trip also
       ensures the server has handled the request before "ready" is printed. */
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), NULL);
    const int holds = owner && owner->owner == w;
    free(owner);
    if (!holds) {
        fprintf(stderr, "clipboard_owner: the clipboard was not taken\n");
        return 1;
    }
    printf("ready\n");
    /* Into a pipe stdout is fully buffered, and the loop below would keep "ready" from the reader. */
    fflush(stdout);

    xcb_generic_event_t* e;
    while ((e = xcb_wait_for_event(c)) != NULL) {
        /* The top bit only marks events sent by another client. */
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            free(e);
            break;
        }
        if (type != XCB_SELECTION_REQUEST || delay < 0) {
            free(e);
            continue;
        }
        const xcb_selection_request_event_t* req = (const xcb_selection_request_event_t*)e;
        /* 1500 gives 1 s and 500000000 ns. The sleep holds up the loop, so queued requests are
           delayed one after another. */
        struct timespec pause = {delay / 1000, (delay % 1000) * 1000000L};
        nanosleep(&pause, NULL);
        /* Older clients may name no property; the target's atom then serves as its name. */
        xcb_atom_t property = req->property == XCB_ATOM_NONE ? req->target : req->property;
        if (req->target == targets) {
            const xcb_atom_t offered[] = {targets, utf8};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, property, XCB_ATOM_ATOM, 32, 2, offered);
        } else if (req->target == utf8) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, property, utf8, 8,
                                (uint32_t)strlen(text), text);
        } else {
            /* A notify without a property tells the requestor that the conversion was refused. */
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t n;
        memset(&n, 0, sizeof n);
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = req->time;
        n.requestor = req->requestor;
        n.selection = req->selection;
        n.target = req->target;
        n.property = property;
        xcb_send_event(c, 0, req->requestor, XCB_EVENT_MASK_NO_EVENT, (const char*)&n);
        xcb_flush(c);
        free(e);
    }
    xcb_disconnect(c);
    return 0;
}
