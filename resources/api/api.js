// Fills the examples of the API page with the address the page was loaded from,
// so they can be pasted as they stand. The PUT /Config example also carries the
// endpoint's own "ip", "port" and "protocol": sent back unchanged they must keep
// the endpoint where it is, so they are taken from the live configuration once
// it answers (an engine bound to 0.0.0.0 is reached through some other address).
(function () {
  var loc = window.location;
  var base = loc.protocol + "//" + loc.host;
  var nodes = document.querySelectorAll("pre.example");
  var originals = [];
  for (var i = 0; i < nodes.length; i++) {
    originals.push(nodes[i].textContent);
  }

  function fill(ip, port, protocol) {
    for (var i = 0; i < nodes.length; i++) {
      nodes[i].textContent = originals[i]
        .split("http://127.0.0.1:7200").join(base)
        .split('"ip": "127.0.0.1"').join('"ip": ' + JSON.stringify(ip))
        .split('"port": 7200').join('"port": ' + String(port))
        .split('"protocol": "HTTP"').join('"protocol": ' + JSON.stringify(protocol));
    }
  }

  // Until the configuration answers: the address in the location bar, when it
  // is an address and not a name.
  var host = loc.hostname.replace(/^\[/, "").replace(/\]$/, "");
  var isAddress = /^[0-9.]+$/.test(host) || host.indexOf(":") >= 0;
  var port = loc.port ? Number(loc.port) : loc.protocol === "https:" ? 443 : 80;
  fill(isAddress ? host : "127.0.0.1", port, loc.protocol === "https:" ? "HTTPS" : "HTTP");

  var links = document.querySelectorAll("a.base");
  for (var j = 0; j < links.length; j++) {
    links[j].textContent = base + "/";
  }

  if (window.fetch) {
    fetch("/Config", { credentials: "same-origin", cache: "no-store" })
      .then(function (answer) {
        return answer.ok ? answer.json() : null;
      })
      .then(function (config) {
        if (config && typeof config.ip === "string" && typeof config.port === "number") {
          fill(config.ip, config.port, String(config.protocol || "HTTP").toUpperCase());
        }
      })
      .catch(function () {});
  }
})();
