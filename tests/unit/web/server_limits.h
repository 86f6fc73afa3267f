#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "fixtures/raw_client.h"
#include "fixtures/test_services.h"
#include "web/http_server.h"

// The limits that protect the server from one peer, set small.
class ServerLimits : public ::testing::Test {
 protected:
  void start(web::ServerLimits limits) {
    server.reset();
    server = std::make_unique<web::HttpServer>(t.router, *t.access, limits);
    auto bound = server->bind("127.0.0.1", 0);
    ASSERT_TRUE(bound.ok());
    port = *bound;
    server->serveInBackground(nullptr);
  }
  // Connection: close asks the server to end the connection after answering, so reading for up to
  // five seconds collects the reply.
  std::string get(testing_support::RawConnection& conn, const std::string& target) {
    conn.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return conn.read(std::chrono::seconds(5));
  }

  testing_support::TestServices t;
  std::unique_ptr<web::HttpServer> server;
  int port = 0;
};
