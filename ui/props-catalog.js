// The server.properties catalogue: one entry per key that the grouped editor and
// the raw table know how to label and edit. Pure data, in editor order within
// each group. `since` is the first version with the key, `removed` the first
// without it (for "gamerule-bool": the first where it is a game rule); versions
// compare by their numeric parts, so 26.x is newer than 1.x.
var PROPS_CATALOG = [
  // ---- 基础与玩法 ----
  { key: 'motd', group: '基础与玩法', type: 'str', def: 'A Minecraft Server', label: '服务器简介', desc: '显示在多人游戏服务器列表里的介绍文字。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'gamemode', group: '基础与玩法', type: 'sel', opts: ['survival', 'creative', 'adventure', 'spectator'], optNames: ['生存', '创造', '冒险', '旁观'], def: 'survival', label: '默认游戏模式', desc: '新玩家第一次进服时的游戏模式。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'force-gamemode', group: '基础与玩法', type: 'bool', def: 'false', label: '强制游戏模式', desc: '开启后玩家每次进服都切换为默认游戏模式。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'difficulty', group: '基础与玩法', type: 'sel', opts: ['peaceful', 'easy', 'normal', 'hard'], optNames: ['和平', '简单', '普通', '困难'], def: 'easy', label: '游戏难度', desc: '和平/简单/普通/困难；和平模式不刷怪、不掉饥饿。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'hardcore', group: '基础与玩法', type: 'bool', def: 'false', label: '极限模式', desc: '开启后难度锁定为困难，玩家死亡后只能旁观。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'pvp', group: '基础与玩法', type: 'gamerule-bool', def: 'true', label: '玩家互斗', desc: '关闭后玩家之间无法互相攻击造成伤害。1.21.9 起改用游戏规则 pvp。', since: '', removed: '1.21.9', gamerule: 'pvp', restart: false },
  { key: 'allow-flight', group: '基础与玩法', type: 'bool', def: 'false', label: '允许飞行', desc: '允许生存模式玩家借助模组或插件飞行，不会因“飞行”被踢出。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'allow-nether', group: '基础与玩法', type: 'gamerule-bool', def: 'true', label: '允许下界', desc: '关闭后玩家无法通过传送门进入下界。1.21.9 起改用游戏规则 allowEnteringNetherUsingPortals。', since: '', removed: '1.21.9', gamerule: 'allowEnteringNetherUsingPortals', restart: false },
  { key: 'enable-command-block', group: '基础与玩法', type: 'gamerule-bool', def: 'false', label: '命令方块', desc: '开启后命令方块才能工作。1.21.9 起改用游戏规则 enableCommandBlocks，默认值从 false 翻转为 true。', since: '', removed: '1.21.9', gamerule: 'enableCommandBlocks', restart: false },
  { key: 'spawn-monsters', group: '基础与玩法', type: 'gamerule-bool', def: 'true', label: '生成怪物', desc: '关闭后不再自然生成敌对生物。1.21.9 起改用游戏规则 spawnMonsters。', since: '', removed: '1.21.9', gamerule: 'spawnMonsters', restart: false },
  { key: 'spawn-animals', group: '基础与玩法', type: 'bool', def: 'true', label: '生成动物', desc: '关闭后不再自然生成动物。', since: '', removed: '1.21.2', gamerule: null, restart: false },
  { key: 'spawn-npcs', group: '基础与玩法', type: 'bool', def: 'true', label: '生成村民', desc: '关闭后不再生成村民等 NPC。', since: '', removed: '1.21.2', gamerule: null, restart: false },
  { key: 'player-idle-timeout', group: '基础与玩法', type: 'int', def: '0', label: '挂机踢出', desc: '玩家挂机超过此分钟数会被踢出；0 表示不踢。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'spawn-protection', group: '基础与玩法', type: 'int', def: '16', label: '出生点保护', desc: '出生点周围此半径内只有 OP 能破坏和放置方块；0 表示关闭。', since: '', removed: '', gamerule: null, restart: false },

  // ---- 世界生成 ----
  { key: 'level-name', group: '世界生成', type: 'str', def: 'world', label: '世界名称', desc: '存档文件夹的名字；改成新名字会生成一个新世界。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'level-seed', group: '世界生成', type: 'str', def: '', label: '世界种子', desc: '生成新世界所用的种子；留空则随机。', since: '', removed: '', gamerule: null, restart: true },
  {
    key: 'level-type', group: '世界生成', type: 'sel',
    opts: ['minecraft:normal', 'minecraft:flat', 'minecraft:large_biomes', 'minecraft:amplified', 'minecraft:single_biome_surface'],
    optNames: ['普通', '超平坦', '巨型群系', '放大化', '单一群系'],
    optsByVer: {
      '1.12.2': 'DEFAULT, FLAT, LARGEBIOMES, AMPLIFIED',
      '1.16-1.18': 'default, flat, largeBiomes, amplified',
      '1.19+': 'minecraft:normal, minecraft:flat, minecraft:large_biomes, minecraft:amplified, minecraft:single_biome_surface',
    },
    def: 'minecraft:normal', label: '世界类型', desc: '普通/超平坦/巨型群系/放大化等；只影响新生成区块。', since: '', removed: '', gamerule: null, restart: true,
  },
  { key: 'generator-settings', group: '世界生成', type: 'str', def: '{}', label: '生成器参数', desc: '自定义世界类型（如超平坦）的 JSON 参数。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'generate-structures', group: '世界生成', type: 'bool', def: 'true', label: '生成结构', desc: '是否生成村庄、要塞等结构；只影响新生成区块。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'max-world-size', group: '世界生成', type: 'int', def: '29999984', label: '世界边界上限', desc: '世界边界的最大半径（方块）。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'initial-enabled-packs', group: '世界生成', type: 'str', def: 'vanilla', label: '启用数据包', desc: '创建世界时启用的数据包，逗号分隔。', since: '1.19.3', removed: '', gamerule: null, restart: true },
  { key: 'initial-disabled-packs', group: '世界生成', type: 'str', def: '', label: '禁用数据包', desc: '创建世界时不自动启用的数据包，逗号分隔。', since: '1.19.3', removed: '', gamerule: null, restart: true },
  { key: 'max-build-height', group: '世界生成', type: 'int', def: '256', label: '建筑高度上限', desc: '玩家可建造的最大高度，超过无法放置方块。', since: '', removed: '1.17', gamerule: null, restart: true },

  // ---- 玩家与权限 ----
  { key: 'max-players', group: '玩家与权限', type: 'int', def: '20', label: '最大人数', desc: '同时在线的玩家上限。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'online-mode', group: '玩家与权限', type: 'bool', def: 'true', label: '正版验证', desc: '开启后只有正版账号能进服；关闭后离线账号也能进，但存在冒名风险。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'white-list', group: '玩家与权限', type: 'bool', def: 'false', label: '白名单开关', desc: '开启后只有名单内玩家能进服；OP 自动豁免。26.3 快照起默认改为 true。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'enforce-whitelist', group: '玩家与权限', type: 'bool', def: 'false', label: '强制白名单', desc: '重新加载白名单时，把不在名单里的在线玩家踢出。', since: '1.13', removed: '', gamerule: null, restart: false },
  { key: 'op-permission-level', group: '玩家与权限', type: 'int', def: '4', label: 'OP 权限等级', desc: '新设 OP 的默认权限等级（1–4），4 为最高。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'function-permission-level', group: '玩家与权限', type: 'int', def: '2', label: '函数权限等级', desc: '数据包函数执行命令时的权限等级（1–4）。', since: '1.14.4', removed: '', gamerule: null, restart: false },
  { key: 'enforce-secure-profile', group: '玩家与权限', type: 'bool', def: 'true', label: '聊天签名校验', desc: '要求玩家使用 Mojang 签名的聊天密钥；离线服通常关闭。', since: '1.19', removed: '', gamerule: null, restart: true },
  { key: 'enable-code-of-conduct', group: '玩家与权限', type: 'bool', def: 'false', label: '行为准则', desc: '开启后玩家进服时需阅读并接受服务器的行为准则。', since: '1.21.9', removed: '', gamerule: null, restart: false },

  // ---- 性能 ----
  { key: 'view-distance', group: '性能', type: 'int', def: '10', label: '视距', desc: '服务器向玩家发送的区块半径（3–32）；越大越占内存和带宽。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'simulation-distance', group: '性能', type: 'int', def: '10', label: '模拟距离', desc: '玩家周围会运行生物和红石的区块半径（3–32）。', since: '1.18', removed: '', gamerule: null, restart: true },
  { key: 'entity-broadcast-range-percentage', group: '性能', type: 'int', def: '100', label: '实体可见距离', desc: '实体对玩家可见的距离百分比（10–1000）。', since: '1.16', removed: '', gamerule: null, restart: true },
  { key: 'max-tick-time', group: '性能', type: 'int', def: '60000', label: '卡死超时', desc: '单个游戏刻超过此毫秒数即判定卡死并关闭服务器；-1 为不检测。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'max-chained-neighbor-updates', group: '性能', type: 'int', def: '1000000', label: '连锁更新上限', desc: '一次连锁方块更新的最大次数，超过后跳过其余更新。', since: '1.19', removed: '', gamerule: null, restart: true },
  { key: 'network-compression-threshold', group: '性能', type: 'int', def: '256', label: '网络压缩阈值', desc: '超过此字节数的数据包才压缩；-1 关闭压缩。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'rate-limit', group: '性能', type: 'int', def: '0', label: '发包限速', desc: '玩家每秒最多发送的数据包数，超过会被踢出；0 为不限。', since: '1.16.2', removed: '', gamerule: null, restart: true },
  { key: 'sync-chunk-writes', group: '性能', type: 'bool', def: 'true', label: '同步写区块', desc: '同步写入区块文件，更安全但更慢。', since: '1.16', removed: '', gamerule: null, restart: true },
  { key: 'use-native-transport', group: '性能', type: 'bool', def: 'true', label: 'Linux 网络优化', desc: '在 Linux 上使用原生网络传输以提升性能。', since: '', removed: '', gamerule: null, restart: true },
  {
    key: 'region-file-compression', group: '性能', type: 'sel',
    opts: ['deflate', 'lz4', 'none'], optNames: ['Deflate 压缩', 'LZ4 快速', '不压缩'],
    def: 'deflate', label: '区块压缩算法', desc: '存档压缩方式：lz4 读写更快但占盘更大，none 不压缩。', since: '1.20.5', removed: '', gamerule: null, restart: true,
  },
  { key: 'pause-when-empty-seconds', group: '性能', type: 'int', def: '60', label: '空服暂停', desc: '无人在线超过此秒数后暂停世界运行；0 或负数为不暂停。', since: '1.21.2', removed: '', gamerule: null, restart: true },

  // ---- 网络与远程管理 ----
  { key: 'server-ip', group: '网络与远程管理', type: 'str', def: '', label: '监听 IP', desc: '只在这个地址上接受连接；留空则监听全部网卡。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'server-port', group: '网络与远程管理', type: 'int', def: '25565', label: '服务器端口', desc: '玩家连接服务器所用的端口（1–65535）。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'enable-status', group: '网络与远程管理', type: 'bool', def: 'true', label: '列表在线状态', desc: '关闭后服务器在多人游戏列表里显示为离线。', since: '1.16', removed: '', gamerule: null, restart: true },
  { key: 'hide-online-players', group: '网络与远程管理', type: 'bool', def: 'false', label: '隐藏在线名单', desc: '不在服务器列表中显示在线玩家名。', since: '1.18', removed: '', gamerule: null, restart: false },
  { key: 'enable-query', group: '网络与远程管理', type: 'bool', def: 'false', label: 'Query 查询', desc: '开启 GameSpy4 查询协议，供外部工具读取服务器信息。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'query.port', group: '网络与远程管理', type: 'int', def: '25565', label: 'Query 端口', desc: 'Query 查询协议使用的 UDP 端口。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'enable-rcon', group: '网络与远程管理', type: 'bool', def: 'false', label: 'RCON 开关', desc: '允许通过 RCON 协议远程执行命令；务必设置强密码。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'rcon.port', group: '网络与远程管理', type: 'int', def: '25575', label: 'RCON 端口', desc: 'RCON 使用的 TCP 端口。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'rcon.password', group: '网络与远程管理', type: 'str', def: '', label: 'RCON 密码', desc: 'RCON 登录密码；留空则 RCON 无法使用。', since: '', removed: '', gamerule: null, restart: true },
  { key: 'broadcast-rcon-to-ops', group: '网络与远程管理', type: 'bool', def: 'true', label: 'RCON 回显 OP', desc: '把 RCON 执行的命令结果发给在线 OP。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'broadcast-console-to-ops', group: '网络与远程管理', type: 'bool', def: 'true', label: '后台回显 OP', desc: '把后台执行的命令结果发给在线 OP。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'enable-jmx-monitoring', group: '网络与远程管理', type: 'bool', def: 'false', label: 'JMX 监控', desc: '开放 JMX 接口，供 Java 监控工具读取刻耗时。', since: '1.16', removed: '', gamerule: null, restart: true },
  { key: 'log-ips', group: '网络与远程管理', type: 'bool', def: 'true', label: '记录玩家 IP', desc: '在日志里记录玩家的 IP 地址。', since: '1.20.2', removed: '', gamerule: null, restart: false },
  { key: 'accepts-transfers', group: '网络与远程管理', type: 'bool', def: 'false', label: '接受转移', desc: '允许其他服务器通过 /transfer 把玩家转到这里。', since: '1.20.5', removed: '', gamerule: null, restart: false },
  { key: 'status-heartbeat-interval', group: '网络与远程管理', type: 'int', def: '0', label: '状态心跳', desc: '管理协议向客户端推送服务器状态的间隔秒数；0 为不推送。', since: '1.21.9', removed: '', gamerule: null, restart: false },
  { key: 'management-server-enabled', group: '网络与远程管理', type: 'bool', def: 'false', label: '管理协议开关', desc: '开启官方的服务器管理协议（JSON-RPC over WebSocket）。', since: '1.21.9', removed: '', gamerule: null, restart: true },
  { key: 'management-server-host', group: '网络与远程管理', type: 'str', def: 'localhost', label: '管理协议地址', desc: '管理协议监听的地址。', since: '1.21.9', removed: '', gamerule: null, restart: true },
  { key: 'management-server-port', group: '网络与远程管理', type: 'int', def: '0', label: '管理协议端口', desc: '管理协议监听的端口；0 为自动选择。', since: '1.21.9', removed: '', gamerule: null, restart: true },
  { key: 'management-server-secret', group: '网络与远程管理', type: 'str', def: '', label: '管理协议密钥', desc: '客户端连接管理协议时需提供的密钥；留空则自动生成。', since: '1.21.9', removed: '', gamerule: null, restart: true },
  { key: 'management-server-tls-enabled', group: '网络与远程管理', type: 'bool', def: 'true', label: '管理 TLS', desc: '管理协议使用 TLS 加密连接。', since: '1.21.9', removed: '', gamerule: null, restart: true },
  { key: 'management-server-tls-keystore', group: '网络与远程管理', type: 'str', def: '', label: 'TLS 证书库', desc: '管理协议 TLS 所用的证书库文件路径。', since: '1.21.9', removed: '', gamerule: null, restart: true },
  { key: 'management-server-tls-keystore-password', group: '网络与远程管理', type: 'str', def: '', label: '证书库密码', desc: 'TLS 证书库的密码。', since: '1.21.9', removed: '', gamerule: null, restart: true },
  { key: 'management-server-allowed-origins', group: '网络与远程管理', type: 'str', def: '', label: '管理跨域来源', desc: '允许从浏览器连接管理协议的来源地址，逗号分隔。', since: '1.21.9', removed: '', gamerule: null, restart: true },

  // ---- 资源包 ----
  { key: 'resource-pack', group: '资源包', type: 'str', def: '', label: '资源包链接', desc: '玩家进服时提示下载的资源包直链地址。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'resource-pack-sha1', group: '资源包', type: 'str', def: '', label: '资源包校验', desc: '资源包文件的 SHA-1 值，用于校验和缓存。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'resource-pack-id', group: '资源包', type: 'str', def: '', label: '资源包 ID', desc: '资源包的 UUID，客户端据此识别缓存。', since: '1.20.3', removed: '', gamerule: null, restart: false },
  { key: 'resource-pack-prompt', group: '资源包', type: 'str', def: '', label: '下载提示语', desc: '提示玩家下载资源包时显示的文字。', since: '1.17', removed: '', gamerule: null, restart: false },
  { key: 'require-resource-pack', group: '资源包', type: 'bool', def: 'false', label: '强制资源包', desc: '开启后拒绝资源包的玩家会被断开连接。', since: '1.17', removed: '', gamerule: null, restart: false },

  // ---- 安全与杂项 ----
  { key: 'prevent-proxy-connections', group: '安全与杂项', type: 'bool', def: 'false', label: '阻止代理连接', desc: '玩家的连接 IP 与验证 IP 不一致时拒绝进服。', since: '', removed: '', gamerule: null, restart: false },
  { key: 'text-filtering-config', group: '安全与杂项', type: 'str', def: '', label: '聊天过滤配置', desc: '聊天文字过滤服务的配置；通常留空。', since: '1.16.4', removed: '', gamerule: null, restart: false },
  { key: 'text-filtering-version', group: '安全与杂项', type: 'int', def: '0', label: '过滤配置版本', desc: '聊天过滤配置所用的格式版本。', since: '1.21.2', removed: '', gamerule: null, restart: false },
  { key: 'chat-spam-threshold-seconds', group: '安全与杂项', type: 'int', def: '10', label: '聊天刷屏阈值', desc: '判定聊天刷屏的统计时长（秒），刷屏的玩家会被踢出。', since: '26.2', removed: '', gamerule: null, restart: false },
  { key: 'command-spam-threshold-seconds', group: '安全与杂项', type: 'int', def: '10', label: '命令刷屏阈值', desc: '判定命令刷屏的统计时长（秒），刷屏的玩家会被踢出。', since: '26.2', removed: '', gamerule: null, restart: false },
  { key: 'bug-report-link', group: '安全与杂项', type: 'str', def: '', label: '问题反馈链接', desc: '玩家在游戏内报告问题时打开的链接。', since: '1.21', removed: '', gamerule: null, restart: false },
  { key: 'snooper-enabled', group: '安全与杂项', type: 'bool', def: 'true', label: '数据上报', desc: '向 Mojang 发送匿名的服务器使用数据。', since: '', removed: '1.18', gamerule: null, restart: false },
  { key: 'previews-chat', group: '安全与杂项', type: 'bool', def: 'false', label: '聊天预览', desc: '发送前向服务器请求聊天样式预览。', since: '1.19', removed: '1.19.3', gamerule: null, restart: false },
];
