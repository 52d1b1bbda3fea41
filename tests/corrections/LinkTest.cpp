#include <gtest/gtest.h>
#include <fcntl.h>

#include <random>

#include "corrections/LinkFixture.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "support/WaitUntil.h"

namespace sextara::corrections {
namespace {

using test::LoopbackCaster;
using test::ReadData;
using test::WaitUntil;
using namespace std::chrono_literals;

class LinkTest : public test::LinkFixture {};

TEST_F(LinkTest, IcyStreamReachesTheReceiverByteExact) {
    const std::string data = ReadData("rtcm3/testglo.rtcm3");
    LoopbackCaster caster([&](int fd, LoopbackCaster& c) {
        c.ReadRequest(fd);
        // Stream bytes in the same read as the reply line are stream bytes too.
        LoopbackCaster::SendText(fd, "ICY 200 OK\r\n" + data.substr(0, 500));
        for (std::size_t at = 500; at < data.size(); at += 700) LoopbackCaster::SendText(fd, data.substr(at, 700));
        c.HoldOpen(fd);
    });
    UseCaster(caster.Port());
    ASSERT_TRUE(link_.StartNtrip(&messages_));
    ASSERT_TRUE(WaitUntil([&] { return receiver_.Bytes().size() >= data.size(); }));
    EXPECT_TRUE(receiver_.Bytes() == data);
    ASSERT_FALSE(caster.Requests().empty());
    EXPECT_EQ(caster.Requests().front(),
              "GET /TEST HTTP/1.1\r\nHost: 127.0.0.1\r\nNtrip-Version: Ntrip/2.0\r\n"
              "User-Agent: NTRIP NtripClientPOSIX/$Revision: 1.50 $\r\nConnection: close\r\n"
              "Authorization: Basic dXNlcjpzZWNyZXQtcGFzcw==\r\n\r\n");
    // The GGA goes out twice back to back: after the reply and on pass 0.
    const std::string gga = link_.GgaSentence();
    ASSERT_FALSE(gga.empty());
    // The caster reads them on its own thread, after its last send.
    EXPECT_TRUE(WaitUntil([&] { return caster.AfterRequests().size() >= 2 * gga.size(); }));
    EXPECT_EQ(caster.AfterRequests().substr(0, 2 * gga.size()), gga + gga);
    EXPECT_EQ(messages_.Count(platform::MSG_LINK_UP), 1);
    EXPECT_TRUE(log_.Contains("IP:127.0.0.1,Port:" + std::to_string(caster.Port()) + ",User: user, Psw: ***"));
    EXPECT_FALSE(log_.Contains("secret-pass"));
    // Nobody drained the queue: it stays within its bound.
    std::vector<std::uint8_t> drained(1 << 20);
    EXPECT_LE(link_.DrainReceived(drained.data(), drained.size()), 2048u + 1024u);
    link_.StopLink();
    EXPECT_EQ(link_.StatusText(), "User Stop");
    EXPECT_FALSE(link_.Active());
}

TEST_F(LinkTest, ChunkedNtrip2StreamIsDecodedBeforeTheReceiver) {
    const std::string body = ReadData("ntrip/ntrip_chunked.bin");
    LoopbackCaster caster([&](int fd, LoopbackCaster& c) {
        c.ReadRequest(fd);
        LoopbackCaster::SendText(
            fd, "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n" + body.substr(0, 37));
        std::mt19937 random(5);
        for (std::size_t at = 37; at < body.size();) {
            const std::size_t size = 1 + random() % 300;
            LoopbackCaster::SendText(fd, body.substr(at, size));
            at += size;
        }
        c.HoldOpen(fd);
    });
    UseCaster(caster.Port());
    ASSERT_TRUE(link_.StartNtrip(&messages_));
    ASSERT_TRUE(WaitUntil([&] { return receiver_.Bytes().size() >= 22469u; }));
    EXPECT_EQ(receiver_.Bytes().size(), 22469u);
    EXPECT_EQ(test::CountRtcm3Frames(receiver_.Bytes()), 109);
}

TEST_F(LinkTest, BrokenChunkCodingReconnectsWithoutPassingIt) {
    LoopbackCaster caster([&](int fd, LoopbackCaster& c) {
        c.ReadRequest(fd);
        LoopbackCaster::SendText(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\nzz\r\nefgh");
        c.HoldOpen(fd);
    });
    UseCaster(caster.Port());
    ASSERT_TRUE(link_.StartNtrip(&messages_));
    ASSERT_TRUE(WaitUntil([&] { return caster.Connections() >= 2; }));
    EXPECT_TRUE(log_.Contains("Receive Data Error, Code: " + std::to_string(EPROTO)));
    ASSERT_TRUE(WaitUntil([&] { return receiver_.Bytes().size() >= 8; }));
    EXPECT_EQ(receiver_.Bytes().substr(0, 8), "abcdabcd");  // never the broken size line or what follows it
}

TEST_F(LinkTest, RefusedCredentialsEndTheConnection) {
    const std::pair<std::string, std::string> cases[] = {
        {ReadData("ntrip/rtklib-caster/03-bad-password.txt"), "Unauthorized!"},
        {"ERROR - Bad Password\r\n", "ERROR - Bad Password!"},
    };
    for (const auto& [reply, status] : cases) {
        test::RecordingMessages messages;
        LoopbackCaster caster([&](int fd, LoopbackCaster& c) {
            c.ReadRequest(fd);
            LoopbackCaster::SendText(fd, reply);
        });
        UseCaster(caster.Port());
        ASSERT_TRUE(link_.StartNtrip(&messages));
        ASSERT_TRUE(WaitUntil([&] { return messages.Count(platform::MSG_LINK_DOWN) == 1; })) << status;
        EXPECT_TRUE(WaitUntil([&] { return !link_.Active(); }));
        EXPECT_EQ(link_.StatusText(), status);
        std::this_thread::sleep_for(300ms);  // longer than a scaled restart pass
        EXPECT_EQ(caster.Connections(), 1) << status;
        link_.StopLink();  // joined before `messages` ends
    }
}

TEST_F(LinkTest, FailuresNameTheirReason) {
    const int closedPort = [] {
        LoopbackCaster gone(nullptr);
        return gone.Port();
    }();
    LoopbackCaster shortReply([](int fd, LoopbackCaster& c) {
        c.ReadRequest(fd);
        LoopbackCaster::SendText(fd, "IC");
    });
    struct Case {
        std::string host;
        int port;
        ConnectResult result;
        std::string status;
    };
    const Case cases[] = {
        {"no-such-caster.invalid", 2101, ConnectResult::ConnectFailed,
         "Can't resolve caster address no-such-caster.invalid"},
        {"127.0.0.1", closedPort, ConnectResult::ConnectFailed, "Can't connect to 127.0.0.1:" + std::to_string(closedPort)},
        {"127.0.0.1", shortReply.Port(), ConnectResult::None, "Don't Receive ICY 200 OK"},
    };
    for (const auto& c : cases) {
        test::RecordingMessages messages;
        messages.status = [this] { return link_.StatusText(); };
        UseCaster(static_cast<std::uint16_t>(c.port), c.host);
        ASSERT_TRUE(link_.StartNtrip(&messages));
        ASSERT_TRUE(WaitUntil([&] { return messages.Count(platform::MSG_LINK_STATUS) > 0; }));
        EXPECT_EQ(messages.Texts(platform::MSG_LINK_STATUS).front(), c.status);
        EXPECT_EQ(link_.LastResult(), c.result) << c.status;
        link_.StopLink();
    }
}

TEST_F(LinkTest, SilenceIsNoDataAlsoOnReconnectedSockets) {
    LoopbackCaster caster([&](int fd, LoopbackCaster& c) {
        c.ReadRequest(fd);
        LoopbackCaster::SendText(fd, "ICY 200 OK\r\n0123456789");
        c.HoldOpen(fd);
    });
    UseCaster(caster.Port());
    ASSERT_TRUE(link_.StartNtrip(&messages_));
    ASSERT_TRUE(WaitUntil([&] { return log_.Count("Receive No Data !") >= 2 && caster.Connections() >= 3; }));
    EXPECT_FALSE(log_.Contains("Receive Data Error"));
}

TEST_F(LinkTest, ConnectionResetStartsReconnection) {
    LoopbackCaster caster([&](int fd, LoopbackCaster& c) {
        c.ReadRequest(fd);
        LoopbackCaster::SendText(fd, "ICY 200 OK\r\n0123456789");
        c.ReadSome(fd, 100ms);  // the GGA
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    });
    UseCaster(caster.Port());
    ASSERT_TRUE(link_.StartNtrip(&messages_));
    ASSERT_TRUE(WaitUntil([&] { return caster.Connections() >= 2; }));
    EXPECT_TRUE(WaitUntil([&] { return log_.Contains("Receive Data Error, Code: 104"); })) << log_.All();
}

TEST_F(LinkTest, StopEndsABlockedConnectOrReceiveAtOnce) {
    // A full accept queue drops the SYN: the connect stays in progress.
    LoopbackCaster full(nullptr, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(full.Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    LoopbackCaster silent([](int fd, LoopbackCaster& c) { c.HoldOpen(fd); });
    for (const std::uint16_t port : {full.Port(), silent.Port()}) {
        UseCaster(port);
        ASSERT_TRUE(link_.StartNtrip(&messages_));
        ASSERT_TRUE(WaitUntil([&] { return log_.Contains("Port:" + std::to_string(port)); }));
        std::this_thread::sleep_for(50ms);
        const auto start = std::chrono::steady_clock::now();
        link_.StopLink();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(link_.StatusText(), "User Stop");
        EXPECT_FALSE(link_.Active());
        EXPECT_FALSE(link_.Running());
    }
    for (const int fd : fillers) ::close(fd);
}

TEST_F(LinkTest, TcpClientStreamsAndReportsADownServer) {
    const std::string data = ReadData("rtcm3/rtcm3.2.log").substr(0, 5000);
    LoopbackCaster server([&](int fd, LoopbackCaster& c) {
        LoopbackCaster::SendText(fd, data);
        c.HoldOpen(fd);
    });
    UseCaster(server.Port());
    ASSERT_TRUE(link_.StartTcp(&messages_));
    ASSERT_TRUE(WaitUntil([&] { return receiver_.Bytes().size() >= data.size(); }));
    EXPECT_TRUE(receiver_.Bytes() == data);
    EXPECT_EQ(messages_.Count(platform::MSG_LINK_UP), 1);
    link_.StopLink();

    const int closedPort = [] {
        LoopbackCaster gone(nullptr);
        return gone.Port();
    }();
    UseCaster(static_cast<std::uint16_t>(closedPort));
    const int downBefore = messages_.Count(platform::MSG_LINK_DOWN);
    ASSERT_TRUE(link_.StartTcp(&messages_));
    ASSERT_TRUE(WaitUntil([&] { return messages_.Count(platform::MSG_LINK_DOWN) == downBefore + 1; }));
    EXPECT_TRUE(log_.Contains("TCPRecSocketConn Failed!"));
    EXPECT_TRUE(WaitUntil([&] { return !link_.Active() && !link_.Running(); }));
}

TEST_F(LinkTest, SourceTableUpdateKeepsTheOldTableOnFailure) {
    const std::string table = ReadData("ntrip/rtklib-caster/06-sourcetable-ntrip2.txt");
    std::mutex replyLock;
    std::string reply = table;
    LoopbackCaster caster([&](int fd, LoopbackCaster& c) {
        c.ReadRequest(fd);
        std::string text;
        {
            std::lock_guard<std::mutex> hold(replyLock);
            text = reply;
        }
        if (text.empty()) {
            c.HoldOpen(fd);
        } else {
            LoopbackCaster::SendText(fd, text);
        }
    });
    UseCaster(caster.Port());
    const std::string file = platform::DataPath("SourceTable.dat");

    ASSERT_TRUE(link_.StartSourceTableUpdate(&messages_));
    ASSERT_TRUE(WaitUntil([&] { return messages_.Count(platform::MSG_SOURCETABLE_DONE) == 1; }));
    EXPECT_EQ(caster.Requests().front().substr(0, 16), "GET / HTTP/1.1\r\n");
    EXPECT_EQ(test::ReadBytes(file), table);
    ASSERT_EQ(link_.Entries().size(), 1u);
    EXPECT_FALSE(link_.Active());

    for (const std::string& failing : {ReadData("ntrip/rtklib-caster/03-bad-password.txt"),
                                      std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html/>"),
                                      std::string()}) {
        {
            std::lock_guard<std::mutex> hold(replyLock);
            reply = failing;  // the empty one stays silent
        }
        const int failedBefore = messages_.Count(platform::MSG_SOURCETABLE_FAILED);
        ASSERT_TRUE(link_.StartSourceTableUpdate(&messages_));
        ASSERT_TRUE(WaitUntil([&] { return messages_.Count(platform::MSG_SOURCETABLE_FAILED) == failedBefore + 1; }));
        EXPECT_EQ(test::ReadBytes(file), table);
        EXPECT_EQ(link_.Entries().size(), 1u);
        EXPECT_EQ(link_.StatusText(), "Update SourceTable Failed.");
    }

    platform::RegistryStore otherStore(dir_.File("other.ini"), {});
    CorrectionLink fresh(otherStore, {});
    EXPECT_TRUE(fresh.LoadSourceTableFile());
    ASSERT_EQ(fresh.Entries().size(), 1u);
    EXPECT_EQ(fresh.Entries()[0].mountPoint, "TEST");
}

}  // namespace
}  // namespace sextara::corrections
